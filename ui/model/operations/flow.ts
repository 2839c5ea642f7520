// What the user-facing flows around agent operations share: their context and how they report a raised error.
import { operationOf, type AppEvent, type AppState, type ToastInput } from '../appState';
import type { CoreActions } from '../overview/app';
import { logProblem } from '../problems';
import type { Store } from '../store';
import type { AgentActions } from './appActions';
import { errorText } from './errors';

export interface FlowContext {
  readonly actions: AgentActions & Pick<CoreActions, 'toast'>;
  /** Someone is signed in to the gateway. */
  readonly signedIn: () => boolean;
  /** The agent's operation state now (`idle`, a busy state or `failed`). */
  readonly operationState: (agentId: string) => string;
}

export function createFlowContext(app: {
  store: Store<AppState, AppEvent>;
  actions: AgentActions & Pick<CoreActions, 'toast'>;
}): FlowContext {
  return {
    actions: app.actions,
    signedIn: () => {
      const overview = app.store.getSnapshot().overview;
      return overview.status === 'ready' && overview.overview.account !== null;
    },
    operationState: (agentId) => operationOf(app.store.getSnapshot(), agentId).state,
  };
}

/** A raised error (not a failed outcome) of a flow: logged with the verb and shown as a warning toast. */
export function reportFailure(toast: (toast: ToastInput) => void, verb: string, agentId: string, error: unknown): void {
  logProblem(`main: ${verb} ${agentId} failed`, error);
  toast({ tone: 'warning', message: errorText(error) });
}
