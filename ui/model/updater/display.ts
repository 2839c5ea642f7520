// What the about section shows for each update state: texts, the button and its action, progress.
import type { Language } from '../catalog';
import { knownRelease, type UpdateState } from '../machines/update';
import { notesFor } from './notes';
import { MEBIBYTE } from './updater';

export type UpdateAction = 'check' | 'install' | 'relaunch';

export interface Text {
  readonly key: string;
  readonly params?: Readonly<Record<string, string | number>>;
}

export interface UpdateView {
  readonly status: Text;
  readonly button: Text;
  readonly action: UpdateAction | null;
  readonly primary: boolean;
  readonly busy: boolean;
  /** The download's whole percentage, when its total is known. */
  readonly percent: number | null;
  readonly notes: string | null;
  /** The error text of a failed state. */
  readonly error: string | null;
}

export function downloadPercent(received: number, total: number | null): number | null {
  if (total === null || !(total > 0)) return null;
  return Math.min(100, Math.floor((received * 100) / total));
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

export function updateView(state: UpdateState, language: Language): UpdateView {
  const release = knownRelease(state);
  const notes = release ? notesFor(release.notes, language) : null;
  const version = release ? { version: release.version } : undefined;
  const base = { primary: false, busy: false, percent: null, notes, error: null };
  switch (state.state) {
    case 'idle':
      return { ...base, status: { key: 'update.status.idle' }, button: { key: 'update.check' }, action: 'check' };
    case 'checking':
      return { ...base, status: { key: 'update.status.checking' }, button: { key: 'update.checking' }, action: null, busy: true };
    case 'up-to-date':
      return { ...base, status: { key: 'update.status.current' }, button: { key: 'update.check' }, action: 'check' };
    case 'available':
      return { ...base, status: { key: 'update.status.available', params: version }, button: { key: 'update.install' }, action: 'install', primary: true };
    case 'downloading': {
      const percent = downloadPercent(state.received, state.total);
      const button: Text =
        percent === null
          ? { key: 'update.downloading.bytes', params: { megabytes: (state.received / MEBIBYTE).toFixed(1) } }
          : { key: 'update.downloading.percent', params: { percent } };
      return { ...base, status: { key: 'update.status.downloading', params: version }, button, action: null, busy: true, percent };
    }
    case 'ready':
      return { ...base, status: { key: 'update.status.ready', params: version }, button: { key: 'update.relaunch' }, action: 'relaunch', primary: true };
    case 'failed': {
      const error = errorText(state.error);
      if (state.stage === 'check')
        return { ...base, status: { key: 'update.status.checkFailed' }, button: { key: 'update.check' }, action: 'check', error };
      if (state.stage === 'download')
        return { ...base, status: { key: 'update.status.downloadFailed' }, button: { key: 'update.retry' }, action: 'install', primary: true, error };
      return { ...base, status: { key: 'update.status.relaunchFailed' }, button: { key: 'update.relaunch' }, action: 'relaunch', primary: true, error };
    }
  }
}

/** The channel in the endpoint's path (`/desktop/<channel>/latest.json`), with a capital first letter. */
export function channelOf(endpoint: string | null | undefined): string | null {
  if (!endpoint) return null;
  let path: string;
  try {
    path = new URL(endpoint).pathname;
  } catch {
    return null;
  }
  const match = /^\/desktop\/([a-z]+)\/latest\.json$/.exec(path);
  if (!match) return null;
  const name = match[1]!;
  return name.charAt(0).toUpperCase() + name.slice(1);
}
