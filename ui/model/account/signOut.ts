// Signing out, or disconnecting everything and cleaning up: the plan from the overview, the steps
// of a choice, and running them one at a time with a retry from the step that failed.
import type { Agent, Overview } from '../records';
import type { Outcome } from '../operations/run';
import { isAllowed } from '../operations/actions';
import type { SignOutEvent, SignOutKind, SignOutState, SignOutStep } from '../machines/signOut';
import { logProblem } from '../problems';
import type { Store } from '../store';

export type SignOutChoice = 'all' | 'logout-only';

export interface SignOutPlan {
  /** Agents to disconnect: those that need no restart first, each group in overview order. */
  readonly disconnect: readonly Agent[];
  /** Connected by the command line: named in the dialogs, left alone. */
  readonly foreign: readonly Agent[];
}

export const EMPTY_PLAN: SignOutPlan = Object.freeze({ disconnect: [], foreign: [] });

export function signOutPlan(overview: Pick<Overview, 'agents'> | null): SignOutPlan {
  if (overview === null) return EMPTY_PLAN;
  const leaving = overview.agents.filter((agent) => isAllowed(agent.connection, 'disconnect'));
  return {
    disconnect: [...leaving.filter((agent) => !agent.restartRequired), ...leaving.filter((agent) => agent.restartRequired)],
    foreign: overview.agents.filter((agent) => agent.connection === 'foreign'),
  };
}

/** Planned agents that must be reopened before the change takes effect. */
export function needingRestart(plan: SignOutPlan): readonly Agent[] {
  return plan.disconnect.filter((agent) => agent.restartRequired);
}

export function signOutSteps(plan: SignOutPlan, choice: SignOutChoice): readonly SignOutStep[] {
  const logout: SignOutStep = { type: 'logout' };
  if (choice === 'logout-only') return [logout];
  return [...plan.disconnect.map((agent): SignOutStep => ({ type: 'disconnect', agent: agent.id, name: agent.name })), logout];
}

/** The logout dialog's choices; clean-up always runs everything. */
export function signOutChoices(kind: SignOutKind, plan: SignOutPlan): readonly SignOutChoice[] {
  if (kind === 'cleanup') return ['all'];
  return plan.disconnect.length > 0 ? ['logout-only', 'all'] : ['logout-only'];
}

/** Clean-up has nothing to do when nobody is signed in and no agent can be disconnected. */
export function cleanupReason(overview: Pick<Overview, 'account' | 'agents'> | null): string | null {
  if (overview === null) return null;
  return overview.account === null && signOutPlan(overview).disconnect.length === 0 ? 'settings.cleanup.nothing' : null;
}

/** How a step is named in the log and on the console. */
export function describeStep(step: SignOutStep): string {
  return step.type === 'disconnect' ? `disconnect ${step.agent}` : 'logout';
}

export interface SignOutDeps {
  /** The store's disconnect, keeping no failure on the agent's page. */
  disconnect(agentId: string, options: { record: false }): Promise<Outcome<unknown>>;
  logout(): Promise<unknown>;
  /** Where finished steps are written; the console by default. */
  note?: (what: string, step: string, done: string) => void;
}

async function runStep(deps: SignOutDeps, step: SignOutStep): Promise<void> {
  if (step.type === 'logout') {
    await deps.logout();
    return;
  }
  const outcome = await deps.disconnect(step.agent, { record: false });
  if (!outcome.ok) throw outcome.error;
}

/**
 * Runs the machine's steps from its current one while it is running: each success advances it, the
 * first failure is logged and stops it in `failed`.
 */
export async function runSignOut(deps: SignOutDeps, machine: Store<SignOutState, SignOutEvent>): Promise<void> {
  const note = deps.note ?? ((what, step, done) => console.info(what, step, done));
  for (;;) {
    const state = machine.getSnapshot();
    if (state.state !== 'running') return;
    const step = state.steps[state.current]!;
    try {
      await runStep(deps, step);
    } catch (error) {
      logProblem('settings: sign-out stopped at', describeStep(step), error);
      machine.dispatch({ type: 'failed', error });
      return;
    }
    note('settings: sign-out step', describeStep(step), 'done');
    machine.dispatch({ type: 'advanced' });
  }
}

/** Starts the chosen steps from the confirmation, and runs them. */
export function startSignOut(
  deps: SignOutDeps,
  machine: Store<SignOutState, SignOutEvent>,
  plan: SignOutPlan,
  choice: SignOutChoice,
): Promise<void> {
  const state = machine.getSnapshot();
  if (state.state !== 'confirming') return Promise.resolve();
  machine.dispatch({ type: 'start', steps: signOutSteps(plan, choice) });
  return runSignOut(deps, machine);
}

/** From `failed`: starts again with the step that failed and those after it. */
export function retrySignOut(deps: SignOutDeps, machine: Store<SignOutState, SignOutEvent>): Promise<void> {
  const state = machine.getSnapshot();
  if (state.state !== 'failed') return Promise.resolve();
  machine.dispatch({ type: 'start', steps: state.steps.slice(state.current) });
  return runSignOut(deps, machine);
}

/** The done dialog's main button: the program ends; a refusal is logged and nothing else happens. */
export async function quitAfterCleanup(quit: () => Promise<unknown>): Promise<void> {
  try {
    await quit();
  } catch (error) {
    logProblem('settings: could not quit', error);
  }
}
