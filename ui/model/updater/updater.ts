// The program's own updates: when to check, the check, the download with its progress, and the
// restart. Only the main window runs it; its state is the `update` machine.
import { createStore, type Store } from '../store';
import { logProblem } from '../problems';
import {
  mayCheck,
  mayDownload,
  mayRelaunch,
  knownRelease,
  updateTransition,
  UPDATE_IDLE,
  type UpdateEvent,
  type UpdateState,
} from '../machines/update';

export const FIRST_CHECK_MS = 10_000;
export const DUE_POLL_MS = 600_000;
export const RETRY_AFTER_FAILURE_MS = 600_000;
export const CHECK_EVERY_MS = 3_600_000;
export const MEBIBYTE = 1_048_576;

/** A download event of the facility; others than these two are ignored. */
export type FacilityEvent =
  | { readonly event: 'Started'; readonly contentLength?: number | null }
  | { readonly event: 'Progress'; readonly chunkLength: number }
  | { readonly event: string };

export interface FoundRelease {
  readonly version: string;
  readonly notes: string | null;
  install(onEvent: (event: FacilityEvent) => void): Promise<void>;
}

/** The host's update facility. */
export interface UpdateFacility {
  /** A newer release, or null when there is none. */
  check(): Promise<FoundRelease | null>;
  relaunch(): Promise<void>;
}

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export interface UpdaterOptions {
  readonly facility: UpdateFacility;
  readonly clock?: () => number;
  readonly timers?: Timers;
  /** Successful steps go to the console only. */
  readonly info?: (message: string, record: UpdateRecord) => void;
}

export interface UpdateRecord {
  readonly what: 'update.check' | 'update.install' | 'update.relaunch';
  readonly result: 'ok' | 'failed';
  readonly [field: string]: unknown;
}

export interface Updater {
  readonly store: Store<UpdateState, UpdateEvent>;
  /** Starts the schedule; returns its stop function. */
  start(): () => void;
  check(manual: boolean): Promise<void>;
  checkIfDue(): void;
  install(): Promise<void>;
  relaunch(): Promise<void>;
}

const browserTimers: Timers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof globalThis.setTimeout>),
  setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
  clearInterval: (handle) => globalThis.clearInterval(handle as ReturnType<typeof globalThis.setInterval>),
};

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

/**
 * The step shown for a download: the whole percentage when the total is known, else the whole
 * mebibytes received. Progress is dispatched only when this changes.
 */
export function progressStep(received: number, total: number | null): string {
  if (total !== null && total > 0) return `%${Math.min(100, Math.floor((received * 100) / total))}`;
  return `MiB${Math.floor(received / MEBIBYTE)}`;
}

export function createUpdater(options: UpdaterOptions): Updater {
  const { facility } = options;
  const clock = options.clock ?? Date.now;
  const timers = options.timers ?? browserTimers;
  const info = options.info ?? ((message, record) => console.info(message, record));
  const store = createStore<UpdateState, UpdateEvent>(UPDATE_IDLE, updateTransition);

  let release: FoundRelease | null = null;
  let lastCheckAt: number | null = null;
  let lastFailed = false;
  let startedAt: number | null = null;

  const record = (entry: UpdateRecord) => {
    if (entry.result === 'failed') logProblem('update:', entry);
    else info('update:', entry);
  };

  async function check(manual: boolean): Promise<void> {
    if (store.getSnapshot().state === 'checking') {
      // Only the manual flag can change: a manual request during an automatic check shows its failure.
      store.dispatch({ type: 'check', manual });
      return;
    }
    if (!mayCheck(store.getSnapshot())) return;
    lastCheckAt = clock();
    lastFailed = false;
    store.dispatch({ type: 'check', manual });
    let found: FoundRelease | null;
    try {
      found = await facility.check();
    } catch (error) {
      lastFailed = true;
      const text = errorText(error);
      record({ what: 'update.check', result: 'failed', manual, error: text });
      store.dispatch({ type: 'failed', error: text });
      return;
    }
    record({ what: 'update.check', result: 'ok', manual, version: found?.version ?? null });
    if (found) {
      release = found;
      store.dispatch({ type: 'found', release: { version: found.version, notes: found.notes } });
    } else {
      release = null;
      store.dispatch({ type: 'none' });
    }
  }

  function dueAt(): number | null {
    if (startedAt === null) return null;
    if (lastCheckAt === null) return startedAt + FIRST_CHECK_MS;
    return lastCheckAt + (lastFailed ? RETRY_AFTER_FAILURE_MS : CHECK_EVERY_MS);
  }

  function checkIfDue(): void {
    const due = dueAt();
    if (due !== null && clock() >= due) void check(false);
  }

  async function install(): Promise<void> {
    const kept = release;
    if (!kept || !mayDownload(store.getSnapshot())) return;
    store.dispatch({ type: 'download' });
    let received = 0;
    let total: number | null = null;
    let shown: string | null = null;
    const onEvent = (event: FacilityEvent) => {
      if (event.event === 'Started') {
        const length = (event as { contentLength?: unknown }).contentLength;
        total = typeof length === 'number' && Number.isFinite(length) && length >= 0 ? length : null;
      } else if (event.event === 'Progress') {
        const chunk = (event as { chunkLength?: unknown }).chunkLength;
        if (typeof chunk === 'number' && Number.isFinite(chunk) && chunk > 0) received += chunk;
      } else {
        return;
      }
      const step = progressStep(received, total);
      if (step === shown) return;
      shown = step;
      // A late event after the download ended is not the machine's concern any more.
      if (store.getSnapshot().state === 'downloading') store.dispatch({ type: 'progress', received, total });
    };
    try {
      await kept.install(onEvent);
    } catch (error) {
      const text = errorText(error);
      record({ what: 'update.install', result: 'failed', version: kept.version, received, error: text });
      store.dispatch({ type: 'failed', error: text });
      return;
    }
    record({ what: 'update.install', result: 'ok', version: kept.version, received });
    store.dispatch({ type: 'installed' });
  }

  async function relaunch(): Promise<void> {
    const state = store.getSnapshot();
    if (!mayRelaunch(state)) return;
    if (state.state === 'failed') store.dispatch({ type: 'reopen' });
    record({ what: 'update.relaunch', result: 'ok', version: knownRelease(state)?.version ?? null });
    try {
      await facility.relaunch();
    } catch (error) {
      const text = errorText(error);
      record({ what: 'update.relaunch', result: 'failed', error: text });
      store.dispatch({ type: 'failed', error: text });
    }
  }

  function start(): () => void {
    startedAt = clock();
    const first = timers.setTimeout(() => {
      if (lastCheckAt === null) void check(false);
    }, FIRST_CHECK_MS);
    const poll = timers.setInterval(checkIfDue, DUE_POLL_MS);
    return () => {
      timers.clearTimeout(first);
      timers.clearInterval(poll);
      startedAt = null;
    };
  }

  return { store, start, check, checkIfDue, install, relaunch };
}
