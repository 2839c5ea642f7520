// Fixing an agent from the diagnostics page: the sign-in gate, the confirmation, then a connect.
import { translate } from '../catalog';
import { nextStep, agentKind, type ActionKind } from '../operations/actions';
import type { AgentActions } from '../operations/appActions';
import { confirmationFor, type ConfirmationCopy } from '../operations/copy';
import { logProblem } from '../problems';
import type { ToastInput } from '../appState';
import type { Agent } from '../records';

type FixAgent = Pick<Agent, 'id' | 'name' | 'routeId' | 'confirms' | 'restartRequired' | 'connection' | 'mode'>;

export type FixPlan =
  | { readonly step: 'sign-in' }
  | { readonly step: 'confirm'; readonly kind: ActionKind; readonly copy: ConfirmationCopy }
  | { readonly step: 'run'; readonly kind: ActionKind };

/** The action a fix stands for: the agent's next step, or a repair when it has none or would only be inspected. */
export function fixKind(agent: Pick<Agent, 'connection' | 'mode'>): ActionKind {
  const step = nextStep(agentKind(agent));
  return step === null || step === 'inspect' ? 'repair' : step;
}

/** A fix over the gateway needs an account; one over a custom route does not. */
export function planFix(agent: FixAgent, signedIn: boolean): FixPlan {
  if (!signedIn && agent.routeId === null) return { step: 'sign-in' };
  const kind = fixKind(agent);
  const copy = confirmationFor(kind, agent);
  return copy ? { step: 'confirm', kind, copy } : { step: 'run', kind };
}

export interface FixFailure {
  readonly name: string;
  readonly error: unknown;
}

export interface FixContext {
  readonly actions: Pick<AgentActions, 'connect'> & { toast(toast: ToastInput): void };
}

/**
 * Connects the agent without keeping a failure on its own page: the diagnostics page shows it instead.
 * Resolves with the failure to show, or null when the fix went through. Never raises.
 */
export async function runFix(context: FixContext, agent: Pick<Agent, 'id' | 'name'>): Promise<FixFailure | null> {
  try {
    const outcome = await context.actions.connect(agent.id, { record: false });
    if (!outcome.ok) return { name: agent.name, error: outcome.error };
    context.actions.toast({ tone: 'success', message: translate('doctor.fixed', { name: agent.name }) });
    return null;
  } catch (error) {
    logProblem(`doctor: fix ${agent.id} failed`, error);
    return { name: agent.name, error };
  }
}
