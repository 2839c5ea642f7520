// The guard and bookkeeping around every agent operation.
import { operationOf, type AppEvent, type AppState } from '../appState';
import { IllegalTransition, type StartEvent } from '../machines/operation';
import { logProblem } from '../problems';
import type { Refresher } from '../refresh';
import type { Store } from '../store';
import { isAllowed } from './actions';

export type Outcome<T> = { ok: true; value: T } | { ok: false; error: unknown };

export interface OperationContext {
  readonly store: Store<AppState, AppEvent>;
  readonly actions: Pick<Refresher, 'refresh' | 'track'>;
}

/**
 * Runs one tool operation for an agent. Refuses, before any tool run, an action that the agent's current
 * status does not allow (the page may have been drawn from an older overview); otherwise marks the agent
 * busy until the overview reload after the run, and keeps a failure on the agent unless `record` is false.
 */
export async function runOperation<T>(
  context: OperationContext,
  agentId: string,
  event: StartEvent,
  run: () => Promise<T>,
  record = true,
): Promise<Outcome<T>> {
  const { store, actions } = context;
  const shown = store.getSnapshot().overview;
  if (shown.status === 'ready' && shown.remembered) await actions.refresh();

  const state = store.getSnapshot();
  const agent = state.overview.status === 'ready' ? state.overview.overview.agents.find((a) => a.id === agentId) : undefined;
  if (!agent || !isAllowed(agent.connection, event)) {
    throw new IllegalTransition(operationOf(state, agentId).state, event);
  }

  store.dispatch({ type: 'operation', agent: agentId, event });
  let value: T;
  try {
    value = await actions.track(run);
  } catch (error) {
    logProblem(`operation: ${event} ${agentId} failed`, error);
    store.dispatch({ type: 'operation', agent: agentId, event: 'failed', error });
    if (!record) store.dispatch({ type: 'operation', agent: agentId, event: 'dismiss' });
    return { ok: false, error };
  }
  store.dispatch({ type: 'operation', agent: agentId, event: 'succeeded' });
  return { ok: true, value };
}
