// The diagnostics page's own state and what its controls do: fix, confirm, re-check, copy.
import type { AppState, AppEvent, ToastInput } from '../appState';
import { operationOf } from '../appState';
import { translate } from '../catalog';
import { hasValue, type Loader } from '../loader';
import type { ConfirmationCopy } from '../operations/copy';
import { logProblem } from '../problems';
import type { Agent, DoctorReport } from '../records';
import { createStore, type ReadableStore, type Store } from '../store';
import { planFix, runFix, type FixContext, type FixFailure } from './fix';
import { copiedReport, fixAvailability, type FixAvailability } from './report';

export type FixDialog =
  | { readonly kind: 'sign-in'; readonly agent: Agent }
  | { readonly kind: 'intent'; readonly agent: Agent; readonly copy: ConfirmationCopy };

export interface DoctorPageState {
  readonly failure: FixFailure | null;
  readonly dialog: FixDialog | null;
  /** The clock the relative times are drawn against. */
  readonly now: number;
}

type PageEvent =
  | { readonly type: 'failure'; readonly failure: FixFailure | null }
  | { readonly type: 'dialog'; readonly dialog: FixDialog | null }
  | { readonly type: 'tick'; readonly now: number };

function pageTransition(state: DoctorPageState, event: PageEvent): DoctorPageState {
  switch (event.type) {
    case 'failure':
      return state.failure === event.failure ? state : { ...state, failure: event.failure };
    case 'dialog':
      return state.dialog === event.dialog ? state : { ...state, dialog: event.dialog };
    case 'tick':
      return state.now === event.now ? state : { ...state, now: event.now };
  }
}

export interface DoctorPageDeps {
  readonly store: Store<AppState, AppEvent>;
  readonly actions: FixContext['actions'] & { show(view: 'login'): void; toast(toast: ToastInput): void };
  readonly clock: () => number;
  readonly loader: Loader<DoctorReport>;
  /** Writes text to the clipboard; rejects when it cannot. */
  readonly writeClipboard: (text: string) => Promise<void>;
}

export interface DoctorPage extends ReadableStore<DoctorPageState> {
  /** The wrench state of an agent's check, from the overview and the agent's operation. */
  availability(agentId: string): FixAvailability;
  fix(agentId: string): void;
  /** Answers the open dialog. */
  confirm(): Promise<void>;
  cancel(): void;
  recheck(): void;
  copy(): Promise<void>;
  tick(): void;
}

function agentOf(state: AppState, agentId: string): Agent | undefined {
  return state.overview.status === 'ready' ? state.overview.overview.agents.find((agent) => agent.id === agentId) : undefined;
}

export function createDoctorPage(deps: DoctorPageDeps): DoctorPage {
  const { store: app, actions, clock, loader } = deps;
  const page = createStore<DoctorPageState, PageEvent>({ failure: null, dialog: null, now: clock() }, pageTransition);
  const tick = () => page.dispatch({ type: 'tick', now: clock() });
  const setDialog = (dialog: FixDialog | null) => page.dispatch({ type: 'dialog', dialog });

  async function fixNow(agent: Agent): Promise<void> {
    page.dispatch({ type: 'failure', failure: null });
    const failure = await runFix({ actions }, agent);
    page.dispatch({ type: 'failure', failure });
    loader.reload();
    tick();
  }

  return {
    subscribe: page.subscribe,
    getSnapshot: page.getSnapshot,
    availability(agentId) {
      const state = app.getSnapshot();
      return fixAvailability(agentOf(state, agentId), operationOf(state, agentId).state);
    },
    fix(agentId) {
      const state = app.getSnapshot();
      const agent = agentOf(state, agentId);
      if (!agent) return;
      const signedIn = state.overview.status === 'ready' && state.overview.overview.account !== null;
      const plan = planFix(agent, signedIn);
      if (plan.step === 'sign-in') setDialog({ kind: 'sign-in', agent });
      else if (plan.step === 'confirm') setDialog({ kind: 'intent', agent, copy: plan.copy });
      else void fixNow(agent);
    },
    async confirm() {
      const dialog = page.getSnapshot().dialog;
      if (!dialog) return;
      setDialog(null);
      if (dialog.kind === 'sign-in') {
        actions.show('login');
        return;
      }
      // The agent may have changed while the dialog was open; fix what the overview holds now.
      await fixNow(agentOf(app.getSnapshot(), dialog.agent.id) ?? dialog.agent);
    },
    cancel: () => setDialog(null),
    recheck() {
      page.dispatch({ type: 'failure', failure: null });
      loader.reload();
      tick();
    },
    async copy() {
      const state = loader.getSnapshot();
      if (!hasValue(state)) return;
      try {
        await deps.writeClipboard(copiedReport(state.value));
        actions.toast({ tone: 'success', message: translate('doctor.copied') });
      } catch (error) {
        logProblem('doctor: could not copy the report', error);
        actions.toast({ tone: 'warning', message: translate('doctor.copyFailed') });
      }
    },
    tick,
  };
}
