// A window's application: its main store, its load cache, and the actions that every page shares.
import type { ToolApi } from '../../client/toolApi';
import { appTransition, initialAppState, type AppEvent, type AppState, type SettingsSection, type ToastInput, type View } from '../appState';
import { createLoadCache, type LoadCache } from '../loader';
import { createRefresher, type Refresher } from '../refresh';
import { createWatchRegistrar } from '../refresh/watchList';
import { createStore, type Store } from '../store';

export interface CoreActions extends Refresher {
  select(agent: string): void;
  show(view: View): void;
  openSettings(section?: SettingsSection | null): void;
  closeSettings(): void;
  toast(toast: ToastInput): void;
  dismissToast(id: number): void;
}

export interface AppCore {
  readonly tool: ToolApi;
  readonly store: Store<AppState, AppEvent>;
  readonly cache: LoadCache;
  readonly clock: () => number;
  readonly actions: CoreActions;
}

export interface App<Extra extends object = object> extends AppCore {
  readonly actions: CoreActions & Extra;
}

export interface AppOptions {
  readonly tool: ToolApi;
  readonly clock?: () => number;
  /** The main window hands its watch list to the host; the popover watches nothing. */
  readonly watchPaths?: ((paths: string[]) => Promise<unknown>) | null;
}

/**
 * Builds the application of one window. `extend` adds the actions built on top of the core ones
 * (the agent operations), which see the core and its tracking.
 */
export function createApp<Extra extends object = object>(options: AppOptions, extend?: (core: AppCore) => Extra): App<Extra> {
  const clock = options.clock ?? Date.now;
  const store = createStore<AppState, AppEvent>(initialAppState(), appTransition);
  const cache = createLoadCache();
  const refresher = createRefresher({
    store,
    cache,
    clock,
    loadOverview: () => options.tool.overview(),
    registrar: options.watchPaths ? createWatchRegistrar(options.watchPaths) : null,
  });
  const actions: CoreActions = {
    ...refresher,
    select: (agent) => store.dispatch({ type: 'selected', agent }),
    show: (view) => store.dispatch({ type: 'viewed', view }),
    openSettings: (section) => store.dispatch({ type: 'settings-opened', section: section ?? null }),
    closeSettings: () => store.dispatch({ type: 'settings-closed' }),
    toast: (toast) => store.dispatch({ type: 'toasted', toast }),
    dismissToast: (id) => store.dispatch({ type: 'toast-dismissed', id }),
  };
  const core: AppCore = { tool: options.tool, store, cache, clock, actions };
  const extra = extend ? extend(core) : ({} as Extra);
  return { ...core, actions: { ...actions, ...extra } };
}
