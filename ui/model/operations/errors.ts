// Turning any failure of an operation into a message the user can read.
import { translate } from '../catalog';
import { errorName, isQorError } from './errorKinds';

export type MessageParams = Record<string, string | number>;

export interface ErrorDescription {
  key: string;
  params: MessageParams;
  detail: string | null;
}

function field(error: unknown, key: string): unknown {
  return (error as Record<string, unknown>)[key];
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function exitCode(value: unknown): string | number {
  return typeof value === 'number' ? value : '?';
}

const WORD_DENIED = /\b(?:EACCES|EPERM)\b/;

/**
 * The detail of a failed uninstall: the last output lines, plus what to do when npm was denied
 * its global folder, plus a warning that the agent is already disconnected.
 */
export function uninstallDetail(error: unknown): string {
  const output = field(error, 'output');
  const lines = (Array.isArray(output) ? output : [])
    .filter((l): l is string => typeof l === 'string' && l.trim() !== '')
    .map((l) => l.trim());
  const parts = lines.slice(-3);
  const command = field(error, 'command');
  if (typeof command === 'string' && command !== '' && lines.some((l) => WORD_DENIED.test(l))) {
    parts.push(translate('error.uninstall.denied', { command }));
  }
  if (field(error, 'disconnected') === true) parts.push(translate('error.uninstall.released'));
  return parts.join(' ');
}

function shellDescription(failure: unknown): ErrorDescription {
  const f = (typeof failure === 'object' && failure !== null ? failure : {}) as Record<string, unknown>;
  switch (f.kind) {
    case 'unavailable':
    case 'rejected':
    case 'spawn':
      return { key: `error.${f.kind}`, params: {}, detail: text(f.detail) || null };
    case 'timeout':
    case 'stalled':
      return { key: 'error.timeout', params: { seconds: typeof f.seconds === 'number' ? f.seconds : '?' }, detail: null };
    case 'exit':
      return { key: 'error.exit', params: { code: exitCode(f.code) }, detail: text(f.stderr).trim() || null };
    case 'overflow':
      return {
        key: 'error.overflow',
        params: { megabytes: typeof f.bytes === 'number' ? Math.round(f.bytes / 1_048_576) : '?' },
        detail: null,
      };
    default:
      return { key: 'error.unexpected', params: {}, detail: text(f.detail) || null };
  }
}

export function describeError(error: unknown): ErrorDescription {
  switch (errorName(error)) {
    case 'QorError': {
      const code = text(field(error, 'code'));
      if (code === 'QOR_KEY_MALFORMED' || code === 'QOR_KEY_INVALID') {
        const key = code === 'QOR_KEY_MALFORMED' ? 'error.qor.keyMalformed' : 'error.qor.keyInvalid';
        return { key, params: { code }, detail: translate(`${key}.hint`) };
      }
      const hint = field(error, 'hint');
      return {
        key: 'error.qor',
        params: { message: text(field(error, 'message')), code },
        detail: typeof hint === 'string' && hint !== '' ? hint : null,
      };
    }
    case 'InstallFailed':
      return { key: 'error.install', params: { code: exitCode(field(error, 'exitCode')) }, detail: null };
    case 'UninstallFailed':
      return {
        key: 'error.uninstall',
        params: { code: exitCode(field(error, 'exitCode')) },
        detail: uninstallDetail(error) || null,
      };
    case 'InstallTimedOut': {
      const seconds = field(error, 'seconds');
      return {
        key: field(error, 'reason') === 'stalled' ? 'error.installStalled' : 'error.installTimeout',
        params: { minutes: typeof seconds === 'number' ? Math.round(seconds / 60) : '?' },
        detail: null,
      };
    }
    case 'ProtocolMismatch':
      return { key: 'error.protocol', params: {}, detail: text(field(error, 'detail')) || null };
    case 'ShellError':
      return shellDescription(field(error, 'failure'));
    default: {
      const message = error instanceof Error ? error.message : errorName(error) !== null ? text(field(error, 'message')) : '';
      return { key: 'error.unexpected', params: {}, detail: message || String(error) };
    }
  }
}

/** One line for a toast: the message, and for a tool error its hint after it. */
export function errorText(error: unknown): string {
  const d = describeError(error);
  const main = translate(d.key, d.params);
  return isQorError(error) && d.detail ? `${main} ${d.detail}` : main;
}
