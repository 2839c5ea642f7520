// The one way the interface runs the qor tool: through the host commands `qor` and `qor_stream`,
// turning every result into the data of a successful envelope or one of the client's error classes.
import names from '../../shared/names.json';
import { EnvelopeError, ProtocolMismatch, QorError, ShellError, type ShellFailure } from './errors';
import { answerProblem } from './shapes';

export const PROTOCOL = 11;

export type Envelope =
  | { protocol: typeof PROTOCOL; ok: true; data: unknown }
  | { protocol: typeof PROTOCOL; ok: false; error: { code: string; message: string; hint?: string } };

/** What the host answers for a finished tool run. */
export interface Outcome {
  code: number | null;
  stdout: string;
  stderr: string;
}

export type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;
export type Listen = (event: string, handler: (payload: unknown) => void) => Promise<() => void>;

export interface ToolClientHost {
  invoke: Invoke;
  listen: Listen;
  /** The interface's active language, "zh" or "en". */
  language?: (() => string) | undefined;
  /** Checks an answer's data for its command (`checkedAnswer` in the application); throws when it is wrong. */
  check?: ((args: readonly string[], data: unknown) => unknown) | undefined;
}

export interface CallOptions {
  stdin?: string | null | undefined;
  timeoutMs?: number | null | undefined;
}

export interface StreamOptions {
  stdin?: string | null | undefined;
}

export interface ToolClient {
  call(args: readonly string[], options?: CallOptions): Promise<unknown>;
  qorStream(args: readonly string[], onLine: (line: string) => void, options?: StreamOptions): Promise<unknown>;
}

const EXCERPT_LENGTH = 200;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// Cut by code points so an excerpt never ends in half a surrogate pair.
function excerpt(text: string): string {
  const trimmed = text.trim();
  if (trimmed.length <= EXCERPT_LENGTH) return trimmed;
  let out = '';
  let count = 0;
  for (const ch of trimmed) {
    if (count === EXCERPT_LENGTH) break;
    out += ch;
    count += 1;
  }
  return out;
}

function asText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value instanceof Error) return value.message;
  if (isObject(value) || Array.isArray(value)) {
    try {
      const json = JSON.stringify(value);
      if (typeof json === 'string') return json;
    } catch {
      // Not serialisable: the plain form below still says something.
    }
  }
  return String(value);
}

/** Reads one line as a tool envelope; throws `EnvelopeError` when it is not one. */
export function parseEnvelope(line: string): Envelope {
  let value: unknown;
  try {
    value = JSON.parse(line);
  } catch {
    throw new EnvelopeError('json', `not JSON: ${excerpt(line)}`);
  }
  return readEnvelope(value, line);
}

function readEnvelope(value: unknown, line: string): Envelope {
  if (!isObject(value) || typeof value.ok !== 'boolean') {
    throw new EnvelopeError('shape', `not an envelope: ${excerpt(line)}`);
  }
  if (value.protocol !== PROTOCOL) {
    throw new EnvelopeError('version', `protocol ${asText(value.protocol)}, expected ${PROTOCOL}`);
  }
  if (value.ok) {
    if (!('data' in value)) throw new EnvelopeError('shape', 'envelope without data');
    return { protocol: PROTOCOL, ok: true, data: value.data };
  }
  const error = value.error;
  if (!isObject(error) || typeof error.code !== 'string' || typeof error.message !== 'string') {
    throw new EnvelopeError('shape', `malformed error: ${excerpt(line)}`);
  }
  const parsed: { code: string; message: string; hint?: string } = { code: error.code, message: error.message };
  if (typeof error.hint === 'string') parsed.hint = error.hint;
  return { protocol: PROTOCOL, ok: false, error: parsed };
}

/**
 * The envelope on the last line of a tool's output. An answer is most often the output's only line,
 * so the output is first read whole (JSON allows the white space around it): finding the last line
 * of a large answer (400 KB for 300 agents) scans it all once more. Output of several lines is read
 * by its last line, as is anything the whole reading refuses; one JSON value laid out over several
 * lines is read whole.
 */
export function outputEnvelope(stdout: string): Envelope {
  let whole: unknown;
  try {
    whole = JSON.parse(stdout);
  } catch {
    return parseEnvelope(lastLine(stdout));
  }
  return readEnvelope(whole, stdout);
}

/** Checks that the host answered with a process outcome. */
export function readOutcome(value: unknown): Outcome {
  if (
    isObject(value) &&
    (value.code === null || typeof value.code === 'number') &&
    typeof value.stdout === 'string' &&
    typeof value.stderr === 'string'
  ) {
    return { code: value.code, stdout: value.stdout, stderr: value.stderr };
  }
  throw new ProtocolMismatch('shell returned something that is not a process outcome');
}

/** Reads a rejection of a host tool command: the compact JSON of a host `CallError`, or anything else. */
export function parseShellFailure(value: unknown): ShellFailure {
  const unknownFailure: ShellFailure = { kind: 'unknown', detail: asText(value) };
  if (typeof value !== 'string') return unknownFailure;
  let parsed: unknown;
  try {
    parsed = JSON.parse(value);
  } catch {
    return unknownFailure;
  }
  if (!isObject(parsed)) return unknownFailure;
  switch (parsed.kind) {
    case 'unavailable':
    case 'rejected':
    case 'spawn':
      return typeof parsed.detail === 'string' ? { kind: parsed.kind, detail: parsed.detail } : unknownFailure;
    case 'timeout':
    case 'stalled':
      return typeof parsed.seconds === 'number' ? { kind: parsed.kind, seconds: parsed.seconds } : unknownFailure;
    case 'overflow':
      return typeof parsed.bytes === 'number' ? { kind: 'overflow', bytes: parsed.bytes } : unknownFailure;
    default:
      return unknownFailure;
  }
}

/** The answer line of a tool's output: its last line once trailing white space is gone. */
export function lastLine(stdout: string): string {
  const text = stdout.trimEnd();
  return text.slice(text.lastIndexOf('\n') + 1);
}

/** The data of the envelope on the last line of a text; null for anything else, errors included. */
export function lastEnvelopeData(value: unknown): unknown {
  if (typeof value !== 'string') return null;
  try {
    const envelope = outputEnvelope(value);
    return envelope.ok ? envelope.data : null;
  } catch (error) {
    if (error instanceof EnvelopeError) return null;
    throw error;
  }
}

/** Turns a process outcome into the envelope's data, or the error it stands for. */
export function dataOfOutcome(outcome: Outcome): unknown {
  if (outcome.code !== 0 && outcome.stdout.trim() === '') {
    throw new ShellError({ kind: 'exit', code: outcome.code, stderr: outcome.stderr });
  }
  let envelope: Envelope;
  try {
    envelope = outputEnvelope(outcome.stdout);
  } catch (error) {
    if (!(error instanceof EnvelopeError)) throw error;
    if (outcome.code === 0) throw new ProtocolMismatch(error.message);
    throw new ShellError({ kind: 'exit', code: outcome.code, stderr: outcome.stderr });
  }
  if (envelope.ok) return envelope.data;
  throw new QorError(envelope.error);
}

/**
 * The data of each progress line of a streaming run: error envelopes are dropped, and lines that are
 * not envelopes are dropped with a console warning.
 */
export function progressData(line: string): { data: unknown } | null {
  let envelope: Envelope;
  try {
    envelope = parseEnvelope(line);
  } catch (error) {
    if (!(error instanceof EnvelopeError)) throw error;
    console.warn('api: skipping a progress line that is not an envelope', error.message);
    return null;
  }
  return envelope.ok ? { data: envelope.data } : null;
}

/** The answer's data once it has the shape of its command's record; a `ProtocolMismatch` otherwise. */
export function checkedAnswer(args: readonly string[], data: unknown): unknown {
  const problem = answerProblem(args, data);
  if (problem !== null) throw new ProtocolMismatch(problem);
  return data;
}

function stopListening(unlisten: () => unknown): void {
  try {
    const result = unlisten();
    if (result instanceof Promise) result.catch(() => undefined);
  } catch {
    // The run is over either way; a listener that cannot be removed only costs a filtered callback.
  }
}

function randomPrefix(): string {
  return Math.random().toString(36).slice(2);
}

export function createToolClient(host: ToolClientHost): ToolClient {
  const prefix = randomPrefix();
  let streams = 0;
  const lang = (): string | null => (host.language ? host.language() : null);

  async function run(command: string, args: Record<string, unknown> & { args: readonly string[] }): Promise<unknown> {
    let value: unknown;
    try {
      value = await host.invoke(command, args);
    } catch (rejection) {
      throw new ShellError(parseShellFailure(rejection));
    }
    const data = dataOfOutcome(readOutcome(value));
    return host.check ? host.check(args.args, data) : data;
  }

  return {
    call(args, options = {}) {
      return run(names.commands.qor, {
        args: [...args],
        stdin: options.stdin ?? null,
        lang: lang(),
        timeoutMs: options.timeoutMs ?? null,
      });
    },

    async qorStream(args, onLine, options = {}) {
      streams += 1;
      const id = `${prefix}-${streams}`;
      // A failing line handler must not escape into the host's event dispatch: the run (which cannot
      // be cancelled) finishes, then the call rejects with the handler's error.
      let handlerFailed = false;
      let handlerError: unknown;
      let unlisten: () => unknown;
      try {
        // The host sends lines in batches ({id, lines}); a single {id, line} is read as well.
        unlisten = await host.listen(names.events.line, (payload) => {
          if (handlerFailed || !isObject(payload) || payload.id !== id) return;
          const lines = Array.isArray(payload.lines) ? payload.lines : [payload.line];
          try {
            for (const line of lines) if (typeof line === 'string') onLine(line);
          } catch (error) {
            handlerFailed = true;
            handlerError = error;
          }
        });
      } catch (rejection) {
        throw new ShellError({ kind: 'unknown', detail: asText(rejection) });
      }
      try {
        const data = await run(names.commands.qorStream, { args: [...args], stdin: options.stdin ?? null, lang: lang(), id });
        if (handlerFailed) throw handlerError;
        return data;
      } finally {
        stopListening(unlisten);
      }
    },
  };
}
