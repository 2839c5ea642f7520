import { apiKeyPrefix } from '../client/buildSettings';
import { logProblem, makeSafe, redact, setLogSink } from './problems';

const key = `${apiKeyPrefix}AbC123_x-yZ`;

describe('redact', () => {
  it.each([
    ['a key on its own', key, '<redacted>'],
    ['a key in a sentence', `using ${key} now`, 'using <redacted> now'],
    ['a key after a colon', `token:${key}`, 'token:<redacted>'],
    ['a key followed by punctuation', `"${key}".`, '"<redacted>".'],
    ['two keys', `${key} and ${apiKeyPrefix}zzzzzzzzzz`, '<redacted> and <redacted>'],
    ['exactly eight key characters', `${apiKeyPrefix}abcdefgh`, '<redacted>'],
    ['seven key characters', `${apiKeyPrefix}abcdefg`, `${apiKeyPrefix}abcdefg`],
    ['the prefix inside a word', `x${key}`, `x${key}`],
    ['the prefix alone', `prefix ${apiKeyPrefix} only`, `prefix ${apiKeyPrefix} only`],
    ['no key at all', 'nothing secret here', 'nothing secret here'],
  ])('%s', (_name, text, masked) => {
    expect(redact(text)).toBe(masked);
  });
});

class CodedError extends Error {
  constructor(
    message: string,
    readonly code: unknown,
  ) {
    super(message);
    this.name = 'QorError';
  }
}

describe('made-safe details', () => {
  const circular: Record<string, unknown> = { key };
  circular['self'] = circular;
  const bare = Object.create(null) as Record<string, unknown>;
  bare['self'] = bare;

  it.each([
    ['an error keeps its name and masked message', new Error(`bad ${key}`), { name: 'Error', message: 'bad <redacted>' }],
    ['a text code is kept', new CodedError(`refused ${key}`, 'QOR_KEY_INVALID'), { name: 'QorError', message: 'refused <redacted>', code: 'QOR_KEY_INVALID' }],
    ['a usage error loses its message', new CodedError(`usage: login ${key}`, 'QOR_USAGE'), { name: 'QorError', message: '', code: 'QOR_USAGE' }],
    ['a code that is not text is left out', new CodedError('exit', 3), { name: 'QorError', message: 'exit' }],
    ['a text is masked', `key=${key}`, 'key=<redacted>'],
    ['an object becomes masked JSON', { args: ['login', key] }, '{"args":["login","<redacted>"]}'],
    ['an object that cannot be serialised keeps its plain form', circular, '[object Object]'],
    ['a prototype-less cycle still has a text form', bare, '[object Object]'],
    ['a number', 42, '42'],
    ['null', null, 'null'],
    ['undefined', undefined, 'undefined'],
  ])('%s', (_name, detail, safe) => {
    expect(makeSafe(detail)).toEqual(safe);
  });
});

describe('logProblem', () => {
  afterEach(() => {
    setLogSink(null);
    vi.restoreAllMocks();
  });

  it('writes masked forms to the console and hands them to the sink', () => {
    const console_ = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const sink = vi.fn();
    setLogSink(sink);
    logProblem(`login: failed for ${key}`, new CodedError(`bad ${key}`, 'QOR_KEY_INVALID'), `raw ${key}`, 7);
    const expected = [{ name: 'QorError', message: 'bad <redacted>', code: 'QOR_KEY_INVALID' }, 'raw <redacted>', '7'];
    expect(sink).toHaveBeenCalledWith('login: failed for <redacted>', expected);
    expect(console_).toHaveBeenCalledWith('login: failed for <redacted>', ...expected);
    expect(JSON.stringify(console_.mock.calls)).not.toContain(key);
  });

  it('survives a sink that throws or rejects', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    setLogSink(() => {
      throw new Error('host gone');
    });
    expect(() => logProblem('overview: load failed')).not.toThrow();
    const rejected = vi.fn(() => Promise.reject(new Error('host gone')));
    setLogSink(rejected);
    logProblem('overview: load failed');
    expect(rejected).toHaveBeenCalledTimes(1);
    // An unhandled rejection would fail the run; give it a turn to surface.
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

  it('reaches no sink once disconnected', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const sink = vi.fn();
    setLogSink(sink);
    setLogSink(null);
    logProblem('popover: resize failed');
    expect(sink).not.toHaveBeenCalled();
  });
});
