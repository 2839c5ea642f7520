// Carrying out the popover's actions: row activations one at a time through the step, header and
// footer actions on their own, every failure logged and none raised.
import type { Navigation } from '../overview/navigation';
import { logProblem } from '../problems';
import type { OpenOptions, PopoverAction } from './model';
import type { PopoverViewStore } from './state';

export interface PopoverActionDeps {
  /** The open operation of the agent actions: resolves when the tool has opened it. */
  open(agentId: string, options: OpenOptions): Promise<unknown>;
  showMain(navigation?: Navigation): Promise<unknown>;
  quit(): Promise<unknown>;
  /** Whether opening the agent's command line must wait for a sign-in (the sign-in gate of opening). */
  needsSignIn?(agentId: string): boolean;
}

export async function carryOut(deps: PopoverActionDeps, action: PopoverAction): Promise<void> {
  switch (action.type) {
    case 'open':
      // The popover has no sign-in dialog: the gate sends the user to the main window's sign-in page.
      if (action.options.surface === 'cli' && deps.needsSignIn?.(action.agent)) await deps.showMain({ view: 'login' });
      else await deps.open(action.agent, action.options);
      return;
    case 'main':
      await (action.navigation === undefined ? deps.showMain() : deps.showMain(action.navigation));
      return;
    case 'quit':
      await deps.quit();
  }
}

export interface Activation {
  /** The key of the row (or attention entry) the action belongs to. */
  readonly row: string;
  /** The agent's name, for the failure banner. */
  readonly name: string;
  readonly action: PopoverAction;
}

/**
 * A row activation: nothing while another one runs; otherwise the step runs for the row until the
 * action settles, and a failure stays on the row with the agent's name. Never raises.
 */
export async function activate(store: PopoverViewStore, deps: PopoverActionDeps, activation: Activation): Promise<void> {
  if (store.getSnapshot().step.state === 'running') return;
  store.dispatch({ type: 'step', event: { type: 'started', row: activation.row } });
  try {
    await carryOut(deps, activation.action);
  } catch (error) {
    logProblem(`popover: ${activation.action.type} ${activation.row} failed`, error);
    store.dispatch({ type: 'step', event: { type: 'failed', name: activation.name, error } });
    return;
  }
  store.dispatch({ type: 'step', event: { type: 'succeeded' } });
}

/** Header and footer actions: not held back by a running step, failures only logged. */
export async function runPlain(deps: PopoverActionDeps, action: PopoverAction): Promise<void> {
  try {
    await carryOut(deps, action);
  } catch (error) {
    logProblem(`popover: ${action.type} failed`, error);
  }
}
