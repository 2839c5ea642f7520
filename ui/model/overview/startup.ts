// Start-up of the two windows: what each asks for first and which host events it follows.
import { languageChanged as catalogLanguageChanged } from '../catalog';
import { logProblem } from '../problems';
import type { Overview } from '../records';
import { createApp, type App, type AppCore, type AppOptions } from './app';
import { applyNavigation, chooseFolder } from './navigation';

type Unsubscribe = () => void;

export interface MainHost {
  /** The data of the remembered overview envelope, or null. */
  loadRememberedOverview(): Promise<unknown>;
  watchPaths(paths: string[]): Promise<unknown>;
  onChanged(handler: () => void): Promise<Unsubscribe>;
  onNavigate(handler: (payload: unknown) => void): Promise<Unsubscribe>;
  pickFolder(): Promise<string | null>;
}

export interface Updater {
  /** Starts the update schedule; returns its stop function. */
  start(): Unsubscribe;
  checkIfDue(): void;
}

export interface Started<Extra extends object> {
  readonly app: App<Extra>;
  /** Settles when every host subscription stands. */
  readonly ready: Promise<void>;
  /** Drops the host subscriptions and stops the schedules. */
  stop(): void;
}

interface StartOptions<Extra extends object> extends Omit<AppOptions, 'watchPaths'> {
  readonly extend?: (core: AppCore) => Extra;
}

export interface MainOptions<Extra extends object> extends StartOptions<Extra> {
  readonly host: MainHost;
  readonly updater?: Updater | null;
  /** Where focus events of the window arrive (the page's window by default). */
  readonly focusTarget?: Pick<EventTarget, 'addEventListener' | 'removeEventListener'> | null;
  /** Replaces the plain choose-folder flow (ask for a folder, open the command line there). */
  readonly chooseFolder?: (app: App<Extra>, agentId: string) => unknown;
  /**
   * When the first fresh overview is asked for if an overview is remembered (at once by default).
   * The page passes "after the first frame": the tool's run then does not compete with drawing
   * the remembered one. With nothing remembered it is asked for as soon as that is known. The
   * refresh it is given may be called more than once; only its first call asks.
   */
  readonly scheduleFirstRefresh?: (refresh: () => void) => void;
}

/** Whether the remembered overview's data is an overview the window can draw. */
export function isOverview(value: unknown): value is Overview {
  return typeof value === 'object' && value !== null && Array.isArray((value as { agents?: unknown }).agents);
}

/** Listens to each host event and gathers the removers; a failed subscription is logged. */
function subscriptions(what: string) {
  const removers: Unsubscribe[] = [];
  const waiting: Promise<void>[] = [];
  let stopped = false;
  return {
    add(subscribe: Promise<Unsubscribe>, event: string) {
      waiting.push(
        subscribe.then(
          (remove) => {
            if (stopped) remove();
            else removers.push(remove);
          },
          (error: unknown) => logProblem(`${what}: listening to ${event} failed`, error),
        ),
      );
    },
    ready: () => Promise.all(waiting).then(() => undefined),
    stop() {
      stopped = true;
      for (const remove of removers.splice(0)) remove();
    },
  };
}

export function startMainWindow<Extra extends object = object>(options: MainOptions<Extra>): Started<Extra> {
  const { host, updater } = options;
  const app = createApp({ tool: options.tool, clock: options.clock, watchPaths: (paths) => host.watchPaths(paths) }, options.extend);

  let refreshed = false;
  const firstRefresh = () => {
    if (refreshed) return;
    refreshed = true;
    void app.actions.refresh();
  };
  host.loadRememberedOverview().then(
    (data) => {
      if (isOverview(data)) app.store.dispatch({ type: 'overview', event: { type: 'remembered', overview: data } });
      else firstRefresh();
    },
    (error: unknown) => {
      logProblem('overview: reading the remembered one failed', error);
      firstRefresh();
    },
  );
  (options.scheduleFirstRefresh ?? ((refresh) => refresh()))(firstRefresh);

  const listening = subscriptions('main');
  listening.add(
    host.onChanged(() => {
      void app.actions.refreshAfterChange();
      updater?.checkIfDue();
    }),
    'changes',
  );
  const folderFlow = options.chooseFolder
    ? (agentId: string) => options.chooseFolder?.(app, agentId)
    : (agentId: string) => chooseFolder(app, agentId, { pickFolder: () => host.pickFolder() });
  listening.add(
    host.onNavigate((payload) => applyNavigation(app, payload, { chooseFolder: folderFlow })),
    'navigation',
  );
  const stopUpdater = updater ? updater.start() : null;
  const focusTarget = options.focusTarget ?? (typeof window === 'undefined' ? null : window);
  const onFocus = () => updater?.checkIfDue();
  if (updater) focusTarget?.addEventListener('focus', onFocus);

  return {
    app,
    ready: listening.ready(),
    stop() {
      listening.stop();
      focusTarget?.removeEventListener('focus', onFocus);
      stopUpdater?.();
    },
  };
}

export interface PopoverHost {
  /** The handler receives whether the host asked for a refresh. */
  onPopoverShown(handler: (refresh: boolean) => void): Promise<Unsubscribe>;
}

export interface PopoverOptions<Extra extends object> extends StartOptions<Extra> {
  readonly host: PopoverHost;
  readonly hasFocus?: () => boolean;
  /** Whether the language chosen now differs from the one the page started with. */
  readonly languageChanged?: () => boolean;
  readonly reloadPage?: () => void;
}

export function startPopoverWindow<Extra extends object = object>(options: PopoverOptions<Extra>): Started<Extra> {
  const app = createApp({ tool: options.tool, clock: options.clock }, options.extend);
  const hasFocus = options.hasFocus ?? (() => document.hasFocus());
  const languageChanged = options.languageChanged ?? catalogLanguageChanged;
  const reloadPage = options.reloadPage ?? (() => window.location.reload());

  if (hasFocus()) void app.actions.refresh();

  const listening = subscriptions('popover');
  listening.add(
    options.host.onPopoverShown((refresh) => {
      if (languageChanged()) {
        reloadPage();
        return;
      }
      if (refresh === true || app.store.getSnapshot().overview.status !== 'ready') void app.actions.refreshAfterChange();
    }),
    'popover-shown',
  );

  return { app, ready: listening.ready(), stop: () => listening.stop() };
}
