// The user interface's problem log: API keys masked, then handed to the host's log.
import { apiKeyPrefix } from '../client/buildSettings';

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// A key starts at a word boundary with the gateway's prefix and runs on for at least eight key characters.
const API_KEY = new RegExp(`\\b${escapeRegExp(apiKeyPrefix)}[A-Za-z0-9_-]{8,}`, 'g');

export const REDACTED = '<redacted>';

export function redact(text: string): string {
  return text.replace(API_KEY, REDACTED);
}

export interface SafeError {
  name: string;
  message: string;
  code?: string;
}

export type LogSink = (what: string, detail: unknown[]) => unknown;

let sink: LogSink | null = null;

/** Connects the problem log to the host; null disconnects it. */
export function setLogSink(next: LogSink | null): void {
  sink = next;
}

function safeError(error: Error): SafeError {
  const code: unknown = (error as { code?: unknown }).code;
  // Usage errors echo the arguments they were given, so their message stays out of the log.
  const message = code === 'QOR_USAGE' ? '' : redact(String(error.message ?? ''));
  const safe: SafeError = { name: String(error.name), message };
  if (typeof code === 'string') safe.code = code;
  return safe;
}

/** One detail in the form that may leave the page: errors reduced, texts and objects masked. */
export function makeSafe(detail: unknown): unknown {
  if (detail instanceof Error) return safeError(detail);
  if (typeof detail === 'string') return redact(detail);
  if (typeof detail === 'object' && detail !== null) {
    try {
      const json = JSON.stringify(detail);
      if (typeof json === 'string') return redact(json);
    } catch {
      // Cycles and big integers cannot be serialised; the plain form still says something.
    }
    return redact(plainText(detail));
  }
  return plainText(detail);
}

function plainText(value: unknown): string {
  try {
    return String(value);
  } catch {
    // Objects without a prototype have no text form of their own.
    return Object.prototype.toString.call(value);
  }
}

export function logProblem(what: string, ...details: unknown[]): void {
  const safeWhat = redact(what);
  const safeDetails = details.map(makeSafe);
  // The web view's console reaches the host's error stream, so it gets the masked forms too.
  console.error(safeWhat, ...safeDetails);
  const current = sink;
  if (!current) return;
  try {
    const result = current(safeWhat, safeDetails);
    if (result !== null && typeof (result as PromiseLike<unknown>)?.then === 'function') {
      (result as PromiseLike<unknown>).then(undefined, () => undefined);
    }
  } catch {
    // A failing log must never break the flow that reported the problem.
  }
}
