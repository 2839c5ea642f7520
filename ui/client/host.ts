// Thin bindings of the host commands and framework facilities that the interface uses besides the tool.
import names from '../../shared/names.json';
import type { Overview } from '../gen/records';
import { platform } from '../model/catalog';
import { toolPath } from '../model/format';
import { setLogSink } from '../model/problems';
import { hasBridge, invoke, listen, windowLabel } from './bridge';
import { recordProblem } from './shapes';
import { lastEnvelopeData } from './toolClient';

export type Unlisten = () => void;

/** Facility commands of the bridge, checked by the host against the window's grants. */
export const FACILITIES = {
  openUrl: 'fx:opener.open_url',
  reveal: 'fx:opener.reveal',
  copyText: 'fx:clipboard.write_text',
  pickFolder: 'fx:dialog.pick_folder',
  home: 'fx:path.home',
  startDrag: 'fx:window.start_drag',
  toggleMaximize: 'fx:window.toggle_maximize',
  relaunch: 'fx:process.relaunch',
  updaterCheck: 'fx:updater.check',
  updaterInstall: 'fx:updater.install',
  updaterEndpoint: 'fx:updater.endpoint',
  qorHome: 'fx:path.qor_home',
} as const;

/** Progress of an update download, sent by the host while `fx:updater.install` runs. */
export const UPDATER_EVENT = 'fx:updater.event';

export const UPDATE_CHECK_TIMEOUT_MS = 30_000;

/** The overview the tool saved on its last run, or null when there is none worth showing. */
export async function loadRememberedOverview(): Promise<Overview | null> {
  const data = lastEnvelopeData(await invoke(names.commands.rememberedOverview));
  if (data === null) return null;
  // A saved overview of another shape is only a missed head start: the fresh one follows.
  const problem = recordProblem('Overview', data);
  if (problem !== null) {
    console.warn('overview: the remembered one has the wrong shape', problem);
    return null;
  }
  return data as Overview;
}

/** Watched files changed (for every window). */
export function onChanged(callback: () => void): Promise<Unlisten> {
  return listen(names.events.changed, () => callback());
}

export async function watchPaths(paths: readonly string[]): Promise<void> {
  await invoke(names.commands.watchPaths, { paths: [...paths] });
}

export async function showMain(navigation?: unknown): Promise<void> {
  await invoke(names.commands.showMain, { navigation: navigation ?? null });
}

// Addressed events reach a window only when it listens with its own label as target.
function listenHere(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
  return listen(event, handler, { target: windowLabel() });
}

export function onNavigate(callback: (navigation: unknown) => void): Promise<Unlisten> {
  return listenHere(names.events.navigate, callback);
}

/** The popover was shown; the callback learns whether a refresh is due. */
export function onPopoverShown(callback: (refreshDue: boolean) => void): Promise<Unlisten> {
  return listenHere(names.events.popoverShown, (payload) => callback(payload === true));
}

export function onSettings(callback: () => void): Promise<Unlisten> {
  return listenHere(names.events.settings, () => callback());
}

export async function hidePopover(): Promise<void> {
  await invoke(names.commands.hidePopover);
}

export async function sizePopover(height: number): Promise<void> {
  await invoke(names.commands.sizePopover, { height });
}

export async function quit(): Promise<void> {
  await invoke(names.commands.quit);
}

export async function logEvent(what: string, detail: unknown): Promise<void> {
  await invoke(names.commands.log, { what, detail });
}

/** Hands the problem log to the host's log; each window does this once at start. */
export function connectProblemLog(): void {
  setLogSink((what, detail) => logEvent(what, detail));
}

/** The folder chooser; the chosen folder, or null when the user cancelled. */
export async function pickFolder(options: { title?: string; defaultPath?: string } = {}): Promise<string | null> {
  const chosen = await invoke(FACILITIES.pickFolder, { ...options });
  return typeof chosen === 'string' && chosen !== '' ? chosen : null;
}

export async function revealPath(path: string): Promise<void> {
  await invoke(FACILITIES.reveal, { path });
}

/**
 * Puts text on the system clipboard. The host writes it, so a copy works without the page having
 * focus or a fresh click; a page without a host falls back on the web clipboard.
 */
export async function copyText(text: string): Promise<void> {
  if (!hasBridge()) {
    if (typeof navigator === 'undefined' || !navigator.clipboard) throw new Error('no clipboard is available');
    await navigator.clipboard.writeText(text);
    return;
  }
  await invoke(FACILITIES.copyText, { text });
}

/** Full path of the stable tool copy in the user's home folder, for revealing it. */
export async function homeToolPath(): Promise<string> {
  const home = await invoke(FACILITIES.home);
  if (typeof home !== 'string' || home === '') throw new Error('the home folder is unknown');
  return toolPath(home, platform);
}

/** The folders that locate the tool: the user's home and the tool home in use (`QOR_HOME` included). */
export async function toolFolders(): Promise<{ home: string; qorHome: string }> {
  const [home, qorHome] = await Promise.all([invoke(FACILITIES.home), invoke(FACILITIES.qorHome)]);
  if (typeof home !== 'string' || home === '') throw new Error('the home folder is unknown');
  if (typeof qorHome !== 'string' || qorHome === '') throw new Error('the tool home is unknown');
  return { home, qorHome };
}

/** The update endpoint this program was built with; null when it has no updates. */
export async function updateEndpoint(): Promise<string | null> {
  const endpoint = await invoke(FACILITIES.updaterEndpoint);
  return typeof endpoint === 'string' && endpoint !== '' ? endpoint : null;
}

/** Opens an address in the default browser; anything but https is refused before the host sees it. */
export async function openExternal(address: string): Promise<void> {
  let secure = false;
  try {
    secure = new URL(address).protocol === 'https:';
  } catch {
    secure = false;
  }
  if (!secure) throw new Error(`refusing to open a non-https address: ${address}`);
  await invoke(FACILITIES.openUrl, { url: address });
}

export async function startDrag(): Promise<void> {
  await invoke(FACILITIES.startDrag);
}

export async function toggleMaximize(): Promise<void> {
  await invoke(FACILITIES.toggleMaximize);
}

export type UpdateEvent =
  | { event: 'Started'; contentLength?: number | null }
  | { event: 'Progress'; chunkLength: number }
  | { event: string };

export interface Release {
  version: string;
  /** The release notes trimmed; null when there are none. */
  notes: string | null;
  /** Downloads and installs the release, reporting the facility's events. */
  install(onEvent: (event: UpdateEvent) => void): Promise<void>;
}

let updateRuns = 0;

/** Asks the update facility for a newer release; null when there is none. */
export async function checkForUpdate(): Promise<Release | null> {
  const found = await invoke(FACILITIES.updaterCheck, { timeoutMs: UPDATE_CHECK_TIMEOUT_MS });
  if (found === null || found === undefined) return null;
  if (typeof found !== 'object' || typeof (found as { version?: unknown }).version !== 'string') {
    throw new Error('the update facility answered without a version');
  }
  const version = (found as { version: string }).version;
  const rawNotes = (found as { notes?: unknown }).notes;
  const notes = typeof rawNotes === 'string' && rawNotes.trim() !== '' ? rawNotes.trim() : null;
  return {
    version,
    notes,
    async install(onEvent) {
      updateRuns += 1;
      const id = `update-${updateRuns}`;
      const unlisten = await listen(UPDATER_EVENT, (payload) => {
        if (typeof payload !== 'object' || payload === null) return;
        const { id: from, ...event } = payload as { id?: unknown; event?: unknown };
        if (from === id && typeof event.event === 'string') onEvent(event as UpdateEvent);
      });
      try {
        await invoke(FACILITIES.updaterInstall, { id, version });
      } finally {
        unlisten();
      }
    },
  };
}

/** Restarts the program, into an installed update when there is one. */
export async function relaunch(): Promise<void> {
  await invoke(FACILITIES.relaunch);
}
