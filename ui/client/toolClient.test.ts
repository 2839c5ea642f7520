import { EnvelopeError, ProtocolMismatch, QorError, ShellError } from './errors';
import {
  createToolClient,
  lastEnvelopeData,
  parseEnvelope,
  parseShellFailure,
  progressData,
  readOutcome,
  type Invoke,
  type Listen,
} from './toolClient';

const ok = (data: unknown) => JSON.stringify({ protocol: 11, ok: true, data });

describe('parseEnvelope', () => {
  it('reads both kinds of envelope, keeping a hint only when it is a string', () => {
    expect(parseEnvelope(ok({ a: 1 }))).toEqual({ protocol: 11, ok: true, data: { a: 1 } });
    expect(parseEnvelope(JSON.stringify({ protocol: 11, ok: true, data: null }))).toEqual({ protocol: 11, ok: true, data: null });
    expect(parseEnvelope('{"protocol":11,"ok":false,"error":{"code":"QOR_X","message":"m","hint":"h"}}')).toEqual({
      protocol: 11,
      ok: false,
      error: { code: 'QOR_X', message: 'm', hint: 'h' },
    });
    const noHint = parseEnvelope('{"protocol":11,"ok":false,"error":{"code":"QOR_X","message":"m","hint":42}}');
    expect(noHint).toEqual({ protocol: 11, ok: false, error: { code: 'QOR_X', message: 'm' } });
    expect(noHint.ok === false && 'hint' in noHint.error).toBe(false);
  });

  const long = `{"protocol":11,"ok":"yes","pad":"${'x'.repeat(300)}"}`;
  it.each([
    ['not JSON', 'oops {', 'json', 'not JSON: oops {'],
    ['empty', '', 'json', 'not JSON: '],
    ['an array', '[1,2]', 'shape', 'not an envelope: [1,2]'],
    ['null', 'null', 'shape', 'not an envelope: null'],
    ['ok not a boolean', '{"protocol":11,"ok":"true","data":1}', 'shape', 'not an envelope: {"protocol":11,"ok":"true","data":1}'],
    ['a long non-envelope, cut to 200 characters', long, 'shape', `not an envelope: ${long.slice(0, 200)}`],
    ['protocol 10', '{"protocol":10,"ok":true,"data":1}', 'version', 'protocol 10, expected 11'],
    ['protocol as a string', '{"protocol":"11","ok":true,"data":1}', 'version', 'protocol 11, expected 11'],
    ['no protocol', '{"ok":true,"data":1}', 'version', 'protocol undefined, expected 11'],
    ['ok without data', '{"protocol":11,"ok":true}', 'shape', 'envelope without data'],
    ['an error without code', '{"protocol":11,"ok":false,"error":{"message":"m"}}', 'shape', 'malformed error: {"protocol":11,"ok":false,"error":{"message":"m"}}'],
    ['an error that is text', '{"protocol":11,"ok":false,"error":"boom"}', 'shape', 'malformed error: {"protocol":11,"ok":false,"error":"boom"}'],
    ['an error with a numeric message', '{"protocol":11,"ok":false,"error":{"code":"C","message":1}}', 'shape', 'malformed error: {"protocol":11,"ok":false,"error":{"code":"C","message":1}}'],
  ])('refuses %s', (_name, line, reason, message) => {
    let thrown: unknown;
    try {
      parseEnvelope(line);
    } catch (error) {
      thrown = error;
    }
    expect(thrown).toBeInstanceOf(EnvelopeError);
    expect(thrown).toMatchObject({ name: 'EnvelopeError', reason, message });
  });

  it('trims the excerpt and never splits a character', () => {
    const emoji = '😀'.repeat(250);
    try {
      parseEnvelope(`  ${emoji}  `);
      expect.unreachable();
    } catch (error) {
      expect((error as Error).message).toBe(`not JSON: ${'😀'.repeat(200)}`);
    }
  });
});

describe('readOutcome', () => {
  it.each([
    [{ code: 0, stdout: '', stderr: '' }, true],
    [{ code: null, stdout: 'x', stderr: 'y', extra: 1 }, true],
    [{ code: '0', stdout: '', stderr: '' }, false],
    [{ code: 0, stdout: '' }, false],
    [{ stdout: '', stderr: '' }, false],
    ['{"code":0,"stdout":"","stderr":""}', false],
    [null, false],
  ])('%j is an outcome: %s', (value, valid) => {
    if (valid) {
      expect(readOutcome(value)).toEqual({ code: (value as { code: unknown }).code, stdout: (value as { stdout: string }).stdout, stderr: (value as { stderr: string }).stderr });
    } else {
      expect(() => readOutcome(value)).toThrow(new ProtocolMismatch('shell returned something that is not a process outcome'));
    }
  });
});

describe('parseShellFailure', () => {
  it.each([
    ['{"kind":"unavailable","detail":"no tool"}', { kind: 'unavailable', detail: 'no tool' }],
    ['{"kind":"rejected","detail":"command not allowed: route x"}', { kind: 'rejected', detail: 'command not allowed: route x' }],
    ['{"kind":"spawn","detail":"ENOENT"}', { kind: 'spawn', detail: 'ENOENT' }],
    ['{"kind":"timeout","seconds":60}', { kind: 'timeout', seconds: 60 }],
    ['{"kind":"stalled","seconds":600}', { kind: 'stalled', seconds: 600 }],
    ['{"kind":"timeout","seconds":"60"}', { kind: 'unknown', detail: '{"kind":"timeout","seconds":"60"}' }],
    ['{"kind":"spawn"}', { kind: 'unknown', detail: '{"kind":"spawn"}' }],
    ['{"kind":"exit","code":1}', { kind: 'unknown', detail: '{"kind":"exit","code":1}' }],
    ['invalid args `args` for command `qor`', { kind: 'unknown', detail: 'invalid args `args` for command `qor`' }],
    ['"just a string"', { kind: 'unknown', detail: '"just a string"' }],
    ['[1]', { kind: 'unknown', detail: '[1]' }],
    [{ kind: 'timeout', seconds: 60 }, { kind: 'unknown', detail: '{"kind":"timeout","seconds":60}' }],
    [new Error('bridge gone'), { kind: 'unknown', detail: 'bridge gone' }],
    [undefined, { kind: 'unknown', detail: 'undefined' }],
  ])('%j', (value, failure) => {
    expect(parseShellFailure(value)).toEqual(failure);
  });
});

describe('lastEnvelopeData', () => {
  it.each([
    ['a text whose last line is an envelope', `progress\n${ok({ agents: [] })}\n\n  \n`, { agents: [] }],
    ['an envelope alone, with white space around it', `  ${ok({ agents: [1] })}\r\n\n`, { agents: [1] }],
    ['progress envelopes before the answer', `${ok('step 1')}\n${ok('step 2')}\n${ok({ agents: [2] })}\n`, { agents: [2] }],
    ['an answer after a progress envelope that is cut short', `${ok('step')}\n{"protocol":11,\n${ok(3)}`, 3],
    ['one envelope laid out over several lines', `{\n  "protocol": 11,\n  "ok": true,\n  "data": 4\n}\n`, 4],
    ['an envelope followed by a line that is not one', `${ok(5)}\n{"protocol":11}`, null],
    ['an error envelope', '{"protocol":11,"ok":false,"error":{"code":"C","message":"m"}}', null],
    ['a last line that is not an envelope', `${ok(1)}\nnot json`, null],
    ['an older protocol', '{"protocol":10,"ok":true,"data":1}', null],
    ['null', null, null],
    ['a number', 5, null],
    ['an object', { protocol: 11, ok: true, data: 1 }, null],
  ])('%s', (_name, value, expected) => {
    expect(lastEnvelopeData(value)).toEqual(expected);
  });
});

describe('progressData', () => {
  it('passes successful envelopes, drops error envelopes silently and other lines with a warning', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(progressData(ok({ type: 'alive' }))).toEqual({ data: { type: 'alive' } });
    expect(progressData(ok(null))).toEqual({ data: null });
    expect(progressData('{"protocol":11,"ok":false,"error":{"code":"C","message":"m"}}')).toBeNull();
    expect(warn).not.toHaveBeenCalled();
    expect(progressData('npm WARN deprecated')).toBeNull();
    expect(warn).toHaveBeenCalledWith('api: skipping a progress line that is not an envelope', 'not JSON: npm WARN deprecated');
    warn.mockRestore();
  });
});

function outcome(stdout: string, code: number | null = 0, stderr = '') {
  return { code, stdout, stderr };
}

function clientAnswering(answer: unknown, rejects = false) {
  const invoke = vi.fn<Invoke>(async () => {
    if (rejects) throw answer;
    return answer;
  });
  const listen = vi.fn<Listen>(async () => () => undefined);
  return { client: createToolClient({ invoke, listen, language: () => 'zh' }), invoke };
}

async function failureOf(promise: Promise<unknown>): Promise<Error> {
  try {
    await promise;
  } catch (error) {
    return error as Error;
  }
  throw new Error('expected a failure');
}

describe('call', () => {
  it('sends the arguments copied, with the language, stdin and limit, and resolves with the data', async () => {
    const { client, invoke } = clientAnswering(outcome(`${ok({ type: 'x' })}\n${ok({ answer: 42 })}\n\n\n`));
    const args = ['desktop', 'overview'];
    await expect(client.call(args, { stdin: 'secret', timeoutMs: 5000 })).resolves.toEqual({ answer: 42 });
    expect(invoke).toHaveBeenCalledWith('qor', { args: ['desktop', 'overview'], stdin: 'secret', lang: 'zh', timeoutMs: 5000 });
    expect(invoke.mock.calls[0]![1].args).not.toBe(args);

    await client.call(['doctor']);
    expect(invoke).toHaveBeenLastCalledWith('qor', { args: ['doctor'], stdin: null, lang: 'zh', timeoutMs: null });
  });

  it('sends a null language when the client has no language function', async () => {
    const invoke = vi.fn<Invoke>(async () => outcome(ok(1)));
    const client = createToolClient({ invoke, listen: async () => () => undefined });
    await client.call(['logout', '--json']);
    expect(invoke.mock.calls[0]![1]).toMatchObject({ lang: null });
  });

  it.each([
    ['empty output with code 0', outcome('', 0), ProtocolMismatch, { message: 'unexpected qor output: not JSON: ' }],
    ['protocol 10 with code 0', outcome('{"protocol":10,"ok":true,"data":1}', 0), ProtocolMismatch, { detail: 'protocol 10, expected 11' }],
    ['a non-envelope line with code 0', outcome('hello', 0), ProtocolMismatch, { message: 'unexpected qor output: not JSON: hello' }],
    ['ok without data', outcome('{"protocol":11,"ok":true}', 0), ProtocolMismatch, { message: 'unexpected qor output: envelope without data' }],
    ['empty output with code 2', outcome('\n \n', 2, '  boom\n'), ShellError, { failure: { kind: 'exit', code: 2, stderr: '  boom\n' }, message: 'qor exited with 2: boom' }],
    ['empty output after a signal', outcome('', null, 'killed'), ShellError, { failure: { kind: 'exit', code: null, stderr: 'killed' }, message: 'qor exited with null: killed' }],
    ['a non-envelope line with code 3', outcome('panic: x', 3, 'trace'), ShellError, { failure: { kind: 'exit', code: 3, stderr: 'trace' } }],
    ['an error envelope with code 1', outcome('{"protocol":11,"ok":false,"error":{"code":"QOR_KEY_INVALID","message":"refused","hint":"sign in"}}', 1), QorError, { code: 'QOR_KEY_INVALID', message: 'refused', hint: 'sign in' }],
    ['an error envelope with code 0 and no hint', outcome('{"protocol":11,"ok":false,"error":{"code":"QOR_USAGE","message":"bad"}}', 0), QorError, { code: 'QOR_USAGE', hint: undefined }],
    ['an outcome without stderr', { code: 0, stdout: ok(1) }, ProtocolMismatch, { detail: 'shell returned something that is not a process outcome' }],
  ])('%s', async (_name, answer, type, fields) => {
    const error = await failureOf(clientAnswering(answer).client.call(['desktop', 'doctor']));
    expect(error).toBeInstanceOf(type);
    expect(error).toMatchObject({ name: type.name, ...fields });
  });

  it.each([
    ['a timeout', '{"kind":"timeout","seconds":60}', { kind: 'timeout', seconds: 60 }, 'qor shell failure: timeout'],
    ['a refusal', '{"kind":"rejected","detail":"command not allowed from window popover"}', { kind: 'rejected', detail: 'command not allowed from window popover' }, 'qor shell failure: rejected'],
    ['a plain string', 'command qor not found', { kind: 'unknown', detail: 'command qor not found' }, 'qor shell failure: unknown'],
    ['an Error', new Error('bridge broke'), { kind: 'unknown', detail: 'bridge broke' }, 'qor shell failure: unknown'],
  ])('a rejection with %s becomes a ShellError', async (_name, rejection, failure, message) => {
    const error = await failureOf(clientAnswering(rejection, true).client.call(['desktop', 'overview']));
    expect(error).toBeInstanceOf(ShellError);
    expect(error).toMatchObject({ name: 'ShellError', failure, message });
  });
});

describe('qorStream', () => {
  type Handler = (payload: unknown) => void;

  function streamingHost() {
    const handlers = new Set<Handler>();
    const runs: Array<{ args: Record<string, unknown>; finish: (value: unknown) => void; fail: (e: unknown) => void }> = [];
    const invoke = vi.fn<Invoke>(
      (_command, args) =>
        new Promise((finish, fail) => {
          runs.push({ args, finish, fail });
        }),
    );
    const listen = vi.fn<Listen>(async (_event, handler) => {
      handlers.add(handler);
      return () => handlers.delete(handler);
    });
    const send = (payload: unknown) => [...handlers].forEach((h) => h(payload));
    return { invoke, listen, handlers, runs, send };
  }

  const tick = () => new Promise((r) => setTimeout(r, 0));

  it('listens before it runs, passes only its own lines, and stops listening when done', async () => {
    const host = streamingHost();
    const client = createToolClient({ invoke: host.invoke, listen: host.listen, language: () => 'en' });
    const a: string[] = [];
    const b: string[] = [];
    const first = client.qorStream(['desktop', 'install', 'codex'], (l) => a.push(l), { stdin: 'in' });
    const second = client.qorStream(['login', '--json'], (l) => b.push(l));
    await tick();
    expect(host.listen).toHaveBeenCalledWith('qor://line', expect.any(Function));
    expect(host.runs).toHaveLength(2);
    const [runA, runB] = host.runs as [(typeof host.runs)[0], (typeof host.runs)[0]];
    expect(runA.args).toMatchObject({ args: ['desktop', 'install', 'codex'], stdin: 'in', lang: 'en' });
    expect(runB.args).toMatchObject({ stdin: null });
    const idA = runA.args.id as string;
    const idB = runB.args.id as string;
    expect(idA).toMatch(/^[0-9a-z]+-1$/);
    expect(idB).toBe(idA.replace(/-1$/, '-2'));

    host.send({ id: idA, line: 'a1' });
    host.send({ id: idB, line: 'b1' });
    host.send({ id: 'someone-else-1', line: 'x' });
    host.send({ id: idA, line: 7 });
    host.send({ line: 'no id' });
    host.send(null);
    host.send({ id: idA, line: 'a2' });
    expect(a).toEqual(['a1', 'a2']);
    expect(b).toEqual(['b1']);

    runA.finish(outcome(ok({ ok: true })));
    await expect(first).resolves.toEqual({ ok: true });
    expect(host.handlers.size).toBe(1);
    runB.fail('{"kind":"stalled","seconds":600}');
    await expect(second).rejects.toMatchObject({ name: 'ShellError', failure: { kind: 'stalled', seconds: 600 } });
    expect(host.handlers.size).toBe(0);
  });

  it('gives two clients different id prefixes', async () => {
    const host = streamingHost();
    const one = createToolClient({ invoke: host.invoke, listen: host.listen });
    const two = createToolClient({ invoke: host.invoke, listen: host.listen });
    void one.qorStream(['login', '--json'], () => undefined);
    void two.qorStream(['login', '--json'], () => undefined);
    await tick();
    const [x, y] = host.runs.map((r) => r.args.id as string);
    expect(x).not.toBe(y);
  });

  it('rejects with the line handler’s error once the run ends, and calls it no more', async () => {
    const host = streamingHost();
    const client = createToolClient({ invoke: host.invoke, listen: host.listen });
    const seen: string[] = [];
    const boom = new Error('handler broke');
    const run = client.qorStream(['desktop', 'prepare', 'codex'], (line) => {
      seen.push(line);
      throw boom;
    });
    await tick();
    const id = host.runs[0]!.args.id;
    expect(() => host.send({ id, line: 'one' })).not.toThrow();
    host.send({ id, line: 'two' });
    host.runs[0]!.finish(outcome(ok({ ok: true, exitCode: 0 })));
    await expect(run).rejects.toBe(boom);
    expect(seen).toEqual(['one']);
    expect(host.handlers.size).toBe(0);
  });

  it('does not run the tool when it cannot listen', async () => {
    const invoke = vi.fn<Invoke>();
    const client = createToolClient({ invoke, listen: () => Promise.reject('listen refused') });
    await expect(client.qorStream(['login', '--json'], () => undefined)).rejects.toMatchObject({
      name: 'ShellError',
      failure: { kind: 'unknown', detail: 'listen refused' },
    });
    expect(invoke).not.toHaveBeenCalled();
  });
});

describe('lines in batches and runaway output', () => {
  it('reads batched line payloads and single ones, only for its own stream', async () => {
    const handlers: Array<(payload: unknown) => void> = [];
    const client = createToolClient({
      listen: async (_event, handler) => {
        handlers.push(handler);
        return () => undefined;
      },
      invoke: async (_command, args) => {
        const id = args.id as string;
        for (const h of handlers) {
          h({ id, lines: ['a', 'b'], skipped: 3 });
          h({ id: 'other', lines: ['x'] });
          h({ id, line: 'c' });
          h({ id, lines: ['d', 7, 'e'] });
        }
        return { code: 0, stdout: '{"protocol":11,"ok":true,"data":1}\n', stderr: '' };
      },
    });
    const seen: string[] = [];
    await expect(client.qorStream(['desktop', 'install', 'x'], (l) => seen.push(l))).resolves.toBe(1);
    expect(seen).toEqual(['a', 'b', 'c', 'd', 'e']);
  });

  it.each<[unknown, unknown]>([
    ['{"kind":"overflow","bytes":33554432}', { kind: 'overflow', bytes: 33554432 }],
    ['{"kind":"overflow","bytes":"big"}', { kind: 'unknown', detail: '{"kind":"overflow","bytes":"big"}' }],
  ])('reads the overflow failure %s', (value, failure) => {
    expect(parseShellFailure(value)).toEqual(failure);
  });
});
