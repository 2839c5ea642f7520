// The one fake host bridge that every interface test uses, in vitest and in the browser tests alike
// (it has no test-framework imports, so it bundles for a page). It answers tool runs from scripted
// answers or from the demo world, checks arguments the way the host does, streams progress lines as
// `qor://line` events, records every call and lets a test send any event.
import names from '../../shared/names.json';
import type { ListenOptions, Platform, QorBridge } from '../client/bridge';
import { commandKey, demoAnswers, demoProgress } from './fixtures';

export const DEMO_HOME = '/Users/demo';
const PROTOCOL = 11;

export interface RecordedCall {
  command: string;
  args: Record<string, unknown>;
  /** Label of the window the call came from. */
  window: string;
}

/** A host `CallError`, sent as compact JSON with `kind` first. */
export type CallError =
  | { kind: 'unavailable' | 'rejected' | 'spawn'; detail: string }
  | { kind: 'timeout' | 'stalled'; seconds: number };

export interface Timing {
  /** Answer only after this many milliseconds (runs on the page's timers, so fake timers apply). */
  delayMs?: number;
  /** Answer only once this settles: lets a test hold a run open. */
  until?: PromiseLike<unknown>;
}

export interface Streamed {
  /** Progress records, each printed as a successful envelope line before the answer. */
  progress?: readonly unknown[];
  /** Raw output lines printed before the answer, in place of `progress`. */
  lines?: readonly string[];
  /** Exit status; 0 for data, 1 for an error envelope unless given. */
  code?: number | null;
  stderr?: string;
}

export type ScriptedAnswer =
  | (Timing & Streamed & { data: unknown })
  | (Timing & Streamed & { error: { code: string; message: string; hint?: string } })
  | (Timing & Streamed & { outcome: { code: number | null; stdout: string; stderr: string } })
  | (Timing & { shell: CallError })
  | (Timing & { reject: unknown });

/** A scripted answer, or a function that picks one from the argument list. */
export type ToolAnswer = ScriptedAnswer | ((args: string[], call: RecordedCall) => ScriptedAnswer | Promise<ScriptedAnswer>);

export type HostHandler = (args: Record<string, unknown>, call: RecordedCall) => unknown;

export interface FakeBridgeOptions {
  label?: string;
  /** The platform the host tells the page (default macos, the texts most tests read). */
  platform?: Platform;
  /** Answer unscripted tool runs from the demo world (default true). */
  demo?: boolean;
  /** Text of the remembered overview, or null (default). */
  remembered?: string | null;
  home?: string;
  /** What the folder chooser answers (default null: cancelled). */
  pickedFolder?: string | null;
  /** The tool home the host uses (default: .qor in the home folder). */
  qorHome?: string;
  /** The update endpoint the host was built with (default null: updates off). */
  updateEndpoint?: string | null;
}

export interface FakeBridge extends QorBridge {
  label: string;
  platform: Platform;
  readonly calls: RecordedCall[];
  /** Argument lists of every tool run (`qor` and `qor_stream`), in order. */
  toolCalls(): string[][];
  /** Calls of one command, in order. */
  callsOf(command: string): RecordedCall[];
  /** Scripts the answer to an exact argument list, or to a command key such as "desktop connect". */
  answer(match: string | readonly string[], answer: ToolAnswer): FakeBridge;
  /** Like `answer`, consumed by the next matching run; one-shot answers queue up in order. */
  answerOnce(match: string | readonly string[], answer: ToolAnswer): FakeBridge;
  /** Replaces a host command or facility: a function of the arguments, or a fixed answer. */
  handle(command: string, handler: HostHandler | { value: unknown } | { reject: unknown }): FakeBridge;
  /** Sends a host event; with a target it reaches only a page of that window label. */
  emit(event: string, payload: unknown, options?: { target?: string }): void;
  listenerCount(event?: string): number;
  /** Waits until every call made so far has answered. */
  settled(): Promise<void>;
  install(): FakeBridge;
  uninstall(): void;
}

declare global {
  interface Window {
    __QOR_FAKE_BRIDGE__?: FakeBridge;
  }
}

/** One successful envelope line. */
export function okLine(data: unknown): string {
  return JSON.stringify({ protocol: PROTOCOL, ok: true, data });
}

/** One error envelope line. */
export function errorLine(code: string, message: string, hint?: string): string {
  return JSON.stringify({ protocol: PROTOCOL, ok: false, error: hint === undefined ? { code, message } : { code, message, hint } });
}

/** The error value of a refused tool run, as the host sends it. */
export function callErrorText(error: CallError): string {
  return 'detail' in error
    ? JSON.stringify({ kind: error.kind, detail: error.detail })
    : JSON.stringify({ kind: error.kind, seconds: error.seconds });
}

// The host's permitted tool commands and its window rule, so a wrong argument list fails in tests too.
const PERMITTED: Record<string, readonly string[]> = {
  desktop: [
    'overview', 'connect', 'disconnect', 'preview', 'config', 'set', 'install', 'prepare',
    'uninstall', 'open', 'sessions', 'delete-sessions', 'doctor', 'models', 'speedtest', 'versions',
  ],
  route: ['', 'add', 'remove', 'models', 'default'],
  login: [''],
  logout: [''],
};

function refusal(args: readonly string[], window: string): string | null {
  if (args.length >= 2 && args[0] === 'desktop' && (args[1] === 'uninstall' || args[1] === 'delete-sessions') && window !== names.windows.main) {
    return `command not allowed from window ${window}`;
  }
  const [first] = args;
  if (first === undefined) return 'no command';
  const second = args[1];
  const sub = second !== undefined && second !== '' && !second.startsWith('-') ? second : '';
  if (!(PERMITTED[first] ?? []).includes(sub)) return `command not allowed: ${first} ${sub}`;
  if (sub === '' && args.slice(1).some((a) => a === '' || !a.startsWith('-'))) return `unexpected argument after ${first}`;
  if (args.some((a) => a.includes('\0'))) return 'argument contains NUL';
  return null;
}

const POPOVER_FACILITIES = new Set(['fx:opener.open_url', 'fx:clipboard.write_text']);

function isStringList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((v) => typeof v === 'string');
}

const optional = (check: (v: unknown) => boolean) => (v: unknown) => v === undefined || v === null || check(v);
const isString = (v: unknown) => typeof v === 'string';
const isCount = (v: unknown) => typeof v === 'number' && Number.isInteger(v) && v >= 0;

// Argument types the bridge checks before any work, per command.
const ARGUMENT_TYPES: Record<string, Record<string, (v: unknown) => boolean>> = {
  [names.commands.qor]: { args: isStringList, stdin: optional(isString), lang: optional(isString), timeoutMs: optional(isCount) },
  [names.commands.qorStream]: { args: isStringList, stdin: optional(isString), lang: optional(isString), id: isString },
  [names.commands.watchPaths]: { paths: isStringList },
  [names.commands.sizePopover]: { height: (v) => typeof v === 'number' && Number.isFinite(v) },
  [names.commands.log]: { what: isString },
};

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

async function wait(timing: Timing): Promise<void> {
  if (timing.delayMs !== undefined && timing.delayMs > 0) await sleep(timing.delayMs);
  if (timing.until) await timing.until;
}

export function createFakeBridge(options: FakeBridgeOptions = {}): FakeBridge {
  const useDemo = options.demo ?? true;
  const calls: RecordedCall[] = [];
  const pending = new Set<Promise<unknown>>();
  const scripted = new Map<string, ToolAnswer>();
  const once = new Map<string, ToolAnswer[]>();
  const listeners = new Set<{ event: string; handler: (payload: unknown) => void; target: string | undefined }>();

  const handlers = new Map<string, HostHandler>([
    [names.commands.rememberedOverview, () => options.remembered ?? null],
    [names.commands.watchPaths, () => null],
    [names.commands.showMain, () => null],
    [names.commands.hidePopover, () => null],
    [names.commands.sizePopover, () => null],
    [names.commands.quit, () => null],
    [names.commands.log, () => null],
    ['fx:opener.open_url', () => null],
    ['fx:opener.reveal', () => null],
    ['fx:clipboard.write_text', () => null],
    ['fx:dialog.pick_folder', () => options.pickedFolder ?? null],
    ['fx:path.home', () => options.home ?? DEMO_HOME],
    ['fx:window.start_drag', () => null],
    ['fx:window.toggle_maximize', () => null],
    ['fx:process.relaunch', () => null],
    ['fx:updater.check', () => null],
    ['fx:updater.install', () => null],
    ['fx:updater.endpoint', () => options.updateEndpoint ?? null],
    ['fx:path.qor_home', () => options.qorHome ?? `${options.home ?? DEMO_HOME}/.qor`],
  ]);

  const keyOf = (match: string | readonly string[]) => (typeof match === 'string' ? `key:${match}` : `args:${JSON.stringify(match)}`);

  function takeAnswer(args: string[]): ToolAnswer | undefined {
    for (const key of [keyOf(args), keyOf(commandKey(args))]) {
      const queue = once.get(key);
      if (queue && queue.length > 0) return queue.shift();
      const fixed = scripted.get(key);
      if (fixed) return fixed;
    }
    if (!useDemo) return undefined;
    const key = commandKey(args) as keyof typeof demoAnswers;
    if (!(key in demoAnswers)) return undefined;
    return { data: demoAnswers[key], progress: demoProgress[key] ?? [] };
  }

  function emit(event: string, payload: unknown, emitOptions: { target?: string } = {}): void {
    // An event addressed to another window never reaches this page.
    if (emitOptions.target !== undefined && emitOptions.target !== fake.label) return;
    for (const listener of [...listeners]) {
      if (listener.event !== event) continue;
      if (listener.target !== undefined && listener.target !== emitOptions.target) continue;
      if (listeners.has(listener)) listener.handler(payload);
    }
  }

  async function runTool(call: RecordedCall): Promise<unknown> {
    const args = call.args.args as string[];
    const refused = refusal(args, call.window);
    if (refused) throw callErrorText({ kind: 'rejected', detail: refused });
    if (call.args.lang !== undefined && call.args.lang !== null && call.args.lang !== 'zh' && call.args.lang !== 'en') {
      throw callErrorText({ kind: 'rejected', detail: `language not allowed: ${String(call.args.lang)}` });
    }
    const script = takeAnswer(args);
    if (script === undefined) throw callErrorText({ kind: 'spawn', detail: `fake bridge: no answer for ${args.join(' ')}` });
    const answer = typeof script === 'function' ? await script([...args], call) : script;
    await wait(answer);
    if ('reject' in answer) throw answer.reject;
    if ('shell' in answer) throw callErrorText(answer.shell);

    const lines =
      'lines' in answer && answer.lines !== undefined
        ? [...answer.lines]
        : 'progress' in answer && answer.progress !== undefined
          ? answer.progress.map(okLine)
          : [];
    let outcome: { code: number | null; stdout: string; stderr: string };
    if ('outcome' in answer) {
      outcome = { ...answer.outcome, stdout: [...lines, answer.outcome.stdout].filter((l) => l !== '').join('\n') };
    } else {
      const final = 'data' in answer ? okLine(answer.data) : errorLine(answer.error.code, answer.error.message, answer.error.hint);
      lines.push(final);
      outcome = {
        code: answer.code !== undefined ? answer.code : 'data' in answer ? 0 : 1,
        stdout: `${lines.join('\n')}\n`,
        stderr: answer.stderr ?? '',
      };
    }
    if (call.command === names.commands.qorStream) {
      const id = call.args.id as string;
      const streamed = outcome.stdout.split('\n');
      if (streamed[streamed.length - 1] === '') streamed.pop();
      for (const line of streamed) {
        // Lines arrive as separate events, each after the previous has been handled.
        await Promise.resolve();
        emit(names.events.line, { id, line });
      }
    }
    return outcome;
  }

  async function dispatch(call: RecordedCall): Promise<unknown> {
    const types = ARGUMENT_TYPES[call.command];
    if (types) {
      for (const [name, check] of Object.entries(types)) {
        if (!check(call.args[name])) throw `invalid args \`${name}\` for command \`${call.command}\``;
      }
      if (call.command === names.commands.qorStream && call.args.timeoutMs !== undefined && call.args.timeoutMs !== null) {
        throw `invalid args \`timeoutMs\` for command \`${call.command}\``;
      }
    }
    if (call.command === names.commands.qor || call.command === names.commands.qorStream) return runTool(call);
    if (call.command.startsWith('fx:') && call.window !== names.windows.main && !POPOVER_FACILITIES.has(call.command)) {
      throw `${call.command} not allowed on window ${call.window}`;
    }
    const handler = handlers.get(call.command);
    if (!handler) throw `command ${call.command} not found`;
    return handler(call.args, call);
  }

  const fake: FakeBridge = {
    label: options.label ?? names.windows.main,
    platform: options.platform ?? 'macos',
    ready: Promise.resolve(),
    calls,

    invoke(command, args = {}) {
      const call: RecordedCall = { command, args: structuredCloneSafe(args), window: fake.label };
      calls.push(call);
      const result = dispatch(call);
      pending.add(result);
      const forget = () => pending.delete(result);
      result.then(forget, forget);
      return result;
    },

    async listen(event, handler, listenOptions?: ListenOptions) {
      const listener = { event, handler, target: listenOptions?.target };
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },

    toolCalls: () =>
      calls
        .filter((c) => c.command === names.commands.qor || c.command === names.commands.qorStream)
        .map((c) => [...(c.args.args as string[])]),
    callsOf: (command) => calls.filter((c) => c.command === command),

    answer(match, answer) {
      scripted.set(keyOf(match), answer);
      return fake;
    },
    answerOnce(match, answer) {
      const key = keyOf(match);
      once.set(key, [...(once.get(key) ?? []), answer]);
      return fake;
    },
    handle(command, handler) {
      handlers.set(
        command,
        typeof handler === 'function'
          ? handler
          : 'value' in handler
            ? () => handler.value
            : () => {
                throw handler.reject;
              },
      );
      return fake;
    },

    emit,
    listenerCount: (event) => [...listeners].filter((l) => event === undefined || l.event === event).length,

    async settled() {
      while (pending.size > 0) await Promise.allSettled([...pending]);
    },

    install() {
      window.__QOR_BRIDGE__ = fake;
      window.__QOR_FAKE_BRIDGE__ = fake;
      return fake;
    },
    uninstall() {
      if (window.__QOR_BRIDGE__ === fake) delete window.__QOR_BRIDGE__;
      if (window.__QOR_FAKE_BRIDGE__ === fake) delete window.__QOR_FAKE_BRIDGE__;
    },
  };
  return fake;
}

// Arguments are recorded as sent, so a caller mutating its list afterwards cannot rewrite history.
function structuredCloneSafe(args: Record<string, unknown>): Record<string, unknown> {
  try {
    return JSON.parse(JSON.stringify(args)) as Record<string, unknown>;
  } catch {
    return { ...args };
  }
}

/** Creates a fake bridge and installs it as `window.__QOR_BRIDGE__` (and `window.__QOR_FAKE_BRIDGE__`). */
export function installFakeBridge(options: FakeBridgeOptions = {}): FakeBridge {
  return createFakeBridge(options).install();
}

/** Removes whichever fake bridge is installed. */
export function uninstallFakeBridge(): void {
  window.__QOR_FAKE_BRIDGE__?.uninstall();
}
