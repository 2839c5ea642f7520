// Opening an agent: its desktop application, a terminal in a folder, or a session resumed.
import { pickFolder as hostPickFolder } from '../../client/host';
import type { Agent } from '../records';
import { agentKind } from './actions';
import { reportFailure, type FlowContext } from './flow';

type AgentFields = Pick<Agent, 'id' | 'connection' | 'mode' | 'routeId'>;

/** A launch agent runs on the gateway's account unless a custom route is set for it. */
export function openNeedsSignIn(agent: AgentFields, signedIn: boolean): boolean {
  return !signedIn && agentKind(agent) === 'launch' && agent.routeId === null;
}

export interface OpenDialogs {
  signIn(): void;
}

/** Opens the desktop application. Never raises. */
export async function openApp(context: FlowContext, agent: AgentFields): Promise<void> {
  try {
    await context.actions.open(agent.id, { surface: 'app' });
  } catch (error) {
    reportFailure(context.actions.toast, 'open', agent.id, error);
  }
}

/** Opens a terminal in a folder, resuming a session when given. Never raises. */
export async function openTerminal(
  context: FlowContext,
  agent: AgentFields,
  dir: string,
  dialogs: OpenDialogs,
  session?: string | null,
): Promise<void> {
  if (openNeedsSignIn(agent, context.signedIn())) {
    dialogs.signIn();
    return;
  }
  try {
    await context.actions.open(agent.id, { surface: 'cli', dir, ...(session ? { session } : {}) });
  } catch (error) {
    reportFailure(context.actions.toast, 'open', agent.id, error);
  }
}

export type PickFolder = () => Promise<string | null>;

/** Asks for a folder and opens a terminal there; a cancelled dialog does nothing. Never raises. */
export async function chooseFolder(
  context: FlowContext,
  agent: AgentFields,
  dialogs: OpenDialogs,
  pickFolder: PickFolder = () => hostPickFolder(),
): Promise<void> {
  if (openNeedsSignIn(agent, context.signedIn())) {
    dialogs.signIn();
    return;
  }
  let dir: string | null;
  try {
    dir = await pickFolder();
  } catch (error) {
    reportFailure(context.actions.toast, 'pick folder for', agent.id, error);
    return;
  }
  if (dir === null || dir === '') return;
  await openTerminal(context, agent, dir, dialogs);
}
