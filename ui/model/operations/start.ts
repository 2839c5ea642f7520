// Starting an action kind from the agent page: the sign-in gate, the confirmation, the run and its toasts.
import { translate } from '../catalog';
import { CLAUDE_SESSIONS_NOTE, type Agent, type DisconnectResult } from '../records';
import type { ActionKind } from './actions';
import { confirmationFor, successToastKey, type ConfirmationCopy } from './copy';
import { reportFailure, type FlowContext } from './flow';
import { startInstall, type RecordProgress } from './install';

type AgentFields = Pick<Agent, 'id' | 'name' | 'routeId' | 'confirms' | 'restartRequired'>;

export type StartPlan =
  | { step: 'install' }
  | { step: 'sign-in' }
  | { step: 'confirm'; copy: ConfirmationCopy }
  | { step: 'run' };

/** Connecting always needs an account; fixing a connection needs one unless it runs over a custom route. */
export function needsAccount(kind: ActionKind, agent: Pick<Agent, 'routeId'>): boolean {
  if (kind === 'connect') return true;
  if (kind === 'reconnect' || kind === 'takeover' || kind === 'repair' || kind === 'update') return agent.routeId === null;
  return false;
}

export function planStart(kind: ActionKind, agent: AgentFields, signedIn: boolean): StartPlan {
  if (kind === 'install') return { step: 'install' };
  if (!signedIn && needsAccount(kind, agent)) return { step: 'sign-in' };
  const copy = confirmationFor(kind, agent);
  return copy ? { step: 'confirm', copy } : { step: 'run' };
}

export type StartKind = Exclude<ActionKind, 'install'>;

function showDisconnectNotes(context: FlowContext, result: DisconnectResult): void {
  for (const note of result.notes ?? []) {
    if (note.key !== CLAUDE_SESSIONS_NOTE) context.actions.toast({ tone: 'warning', message: note.text, lasting: true });
  }
}

async function runIntent(context: FlowContext, agentId: string, disconnect: boolean) {
  const outcome = disconnect ? await context.actions.disconnect(agentId) : await context.actions.connect(agentId);
  if (outcome.ok && disconnect) showDisconnectNotes(context, outcome.value as DisconnectResult);
  return outcome;
}

/**
 * Runs the connect or disconnect behind an action kind and reports it. A connect or disconnect that
 * needed no confirmation can be undone from its toast. Never raises.
 */
export async function startIntent(context: FlowContext, kind: StartKind, agent: AgentFields): Promise<boolean> {
  const { toast } = context.actions;
  try {
    const outcome = await runIntent(context, agent.id, kind === 'disconnect');
    if (!outcome.ok) return false;
    const undoable = (kind === 'connect' || kind === 'disconnect') && !agent.confirms[kind];
    toast({
      tone: 'success',
      message: translate(successToastKey(kind), { name: agent.name }),
      ...(undoable ? { action: { label: translate('action.undo'), run: () => undo(context, kind, agent) } } : {}),
    });
    return true;
  } catch (error) {
    reportFailure(toast, kind, agent.id, error);
    return false;
  }
}

async function undo(context: FlowContext, kind: 'connect' | 'disconnect', agent: AgentFields): Promise<void> {
  try {
    const outcome = await runIntent(context, agent.id, kind === 'connect');
    if (outcome.ok) context.actions.toast({ tone: 'success', message: translate('main.toast.undone') });
  } catch (error) {
    reportFailure(context.actions.toast, 'undo', agent.id, error);
  }
}

export interface StartDialogs {
  /** Shows the sign-in dialog, whose confirmation opens the sign-in page. */
  signIn(): void;
  /** Shows a confirmation; resolves true when confirmed. */
  confirm(copy: ConfirmationCopy): Promise<boolean>;
}

/** The whole of pressing an action button on the agent page. */
export async function startAction(
  context: FlowContext,
  kind: ActionKind,
  agent: AgentFields,
  dialogs: StartDialogs,
  record: RecordProgress,
): Promise<void> {
  const plan = planStart(kind, agent, context.signedIn());
  switch (plan.step) {
    case 'install':
      await startInstall(context, agent, {}, record);
      return;
    case 'sign-in':
      dialogs.signIn();
      return;
    case 'confirm':
      if (!(await dialogs.confirm(plan.copy))) return;
      break;
    case 'run':
      break;
  }
  await startIntent(context, kind as StartKind, agent);
}
