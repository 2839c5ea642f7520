import { demoAnswers, demoOverview } from '../tests/fixtures';
import { createFakeBridge, type FakeBridge } from '../tests/fakeBridge';
import { ProtocolMismatch } from './errors';
import shapes from '../gen/shapes.json';
import { answerProblem, progressProblem, recordFits, recordProblem } from './shapes';
import { createToolApi, type ToolApi } from './toolApi';
import { checkedAnswer, createToolClient } from './toolClient';

const withoutRecents = (() => {
  const { recents: _gone, ...rest } = demoOverview;
  return rest;
})();
const firstAgent = demoOverview.agents[0]!;
const session = (id: string) => ({ id, title: 'T', updatedAt: '2026-01-01T00:00:00Z', branch: 'main', dir: '/p', blocked: null, action: 'resume' });
const sessionList = (sessions: unknown[]) => ({ agent: 'codex', supported: true, deletable: true, line: 'qor', sessions });

describe('shape of the records', () => {
  it.each<[string, string[], unknown, string | null]>([
    ['the demo overview fits', ['desktop', 'overview'], demoOverview, null],
    ['an overview without recents', ['desktop', 'overview'], withoutRecents, 'desktop overview: data.recents: missing'],
    ['recents of the wrong type', ['desktop', 'overview'], { ...demoOverview, recents: {} }, 'desktop overview: data.recents: expected array, got object'],
    [
      'an agent with an unknown status',
      ['desktop', 'overview'],
      { ...demoOverview, agents: [{ ...firstAgent, connection: 'sideways' }] },
      'desktop overview: data.agents[0].connection: unknown value "sideways"',
    ],
    ['more members than listed are fine', ['desktop', 'overview'], { ...demoOverview, later: 1 }, null],
    ['an answer that is not an object', ['desktop', 'overview'], 'hello', 'desktop overview: data: expected object, got string'],
    ['flags do not count as the subcommand', ['route', '--json'], [{}], 'route: data[0].id: missing'],
    ['a command without a record is not checked', ['desktop', 'nothing'], 42, null],
    ['the demo doctor report fits', ['desktop', 'doctor'], demoAnswers['desktop doctor'], null],
    ['a session list with nulls fits', ['desktop', 'sessions', 'codex'], sessionList([session('a'), { ...session('b'), title: null, updatedAt: null, branch: null }]), null],
    [
      'a bad session far down a list is named by its place',
      ['desktop', 'sessions', 'codex'],
      sessionList([session('a'), session('b'), { ...session('c'), blocked: 'gone' }]),
      'desktop sessions: data.sessions[2].blocked: unknown value "gone"',
    ],
    ['a session without its folder', ['desktop', 'sessions', 'codex'], sessionList([session('a'), { id: 'b', title: null, updatedAt: null, branch: null, blocked: null, action: 'resume' }]), 'desktop sessions: data.sessions[1].dir: missing'],
    ['a line outside its values', ['desktop', 'sessions', 'codex'], { ...sessionList([]), line: 'other' }, 'desktop sessions: data.line: unknown value "other"'],
    [
      'a record or nothing, given something else, names the place',
      ['desktop', 'overview'],
      { ...demoOverview, agents: [firstAgent, { ...firstAgent, problem: 7 }] },
      'desktop overview: data.agents[1].problem: unexpected integer',
    ],
    [
      'a record or nothing, given a broken record, names the member inside it',
      ['desktop', 'overview'],
      { ...demoOverview, agents: [firstAgent, firstAgent, { ...firstAgent, problem: {} }] },
      'desktop overview: data.agents[2].problem.message: missing',
    ],
  ])('%s', (_name, args, data, problem) => {
    expect(answerProblem(args, data)).toBe(problem);
  });

  it('names a missing member of a progress record', () => {
    expect(progressProblem(['desktop', 'install', 'codex'], { type: 'output' })).toMatch(/^desktop install: event/);
    expect(progressProblem(['login', '--json'], { event: 'opened', url: 'https://x.example' })).toBeNull();
  });

  it('stops on values nested beyond any record', () => {
    let deep: unknown = 'end';
    for (let i = 0; i < 10_000; i += 1) deep = [deep];
    expect(() => recordProblem('Models', deep)).not.toThrow();
  });
});

// Every value one change away from `record`: each member (at any depth) gone, or swapped for a value
// of another type.
function neighbours(record: unknown): unknown[] {
  const swaps: unknown[] = [null, 0, 1.5, 'x', true, [], {}, [{}]];
  const out: unknown[] = [];
  const walk = (value: unknown, path: (string | number)[]) => {
    if (value === null || typeof value !== 'object') return;
    for (const [key, member] of Object.entries(value)) {
      const at = [...path, Array.isArray(value) ? Number(key) : key];
      for (const swap of [undefined, ...swaps]) {
        const copy = structuredClone(record) as Record<string | number, unknown>;
        let parent = copy;
        for (const step of at.slice(0, -1)) parent = parent[step] as Record<string | number, unknown>;
        const last = at[at.length - 1]!;
        if (swap === undefined && !Array.isArray(parent)) delete parent[last];
        else parent[last] = structuredClone(swap);
        out.push(copy);
      }
      walk(member, at);
    }
  };
  walk(record, []);
  return out;
}

describe('the written-out checks', () => {
  const records = Object.entries(demoAnswers).flatMap(([command, answer]) => {
    const ref = (shapes.commands as Record<string, string>)[command];
    return ref ? [[command, ref.replace('#/$defs/', ''), answer] as const] : [];
  });

  it.each(records)('agree with the schema read at run time on %s and every value one change away', (_command, name, answer) => {
    const values = [answer, ...neighbours(answer)];
    const verdicts = values.map((value) => recordFits(name, value, 'read'));
    expect(values.map((value) => recordFits(name, value, 'written'))).toEqual(verdicts);
    expect(verdicts[0]).toBe(true);
  });

  it('tell a misfit from a fit somewhere in every large answer', () => {
    const verdicts = neighbours(demoOverview).map((value) => recordFits('Overview', value));
    expect(verdicts).toContain(true);
    expect(verdicts).toContain(false);
  });
});

describe('answers checked where the page reads them', () => {
  let fake: FakeBridge;
  let api: ToolApi;
  beforeEach(() => {
    fake = createFakeBridge();
    api = createToolApi(
      createToolClient({ invoke: (c, a) => fake.invoke(c, a), listen: (e, h) => fake.listen(e, h), check: checkedAnswer }),
    );
  });

  it('an overview without recents is a protocol mismatch with a clear text, not a TypeError', async () => {
    fake.answer('desktop overview', { data: withoutRecents });
    const failure = await api.overview().catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ProtocolMismatch);
    expect((failure as Error).message).toBe('unexpected qor output: desktop overview: data.recents: missing');
  });

  it('a streamed answer of the wrong shape is one too', async () => {
    fake.answer('desktop uninstall', { data: { ok: 'yes' } });
    await expect(api.uninstall('codex', () => undefined)).rejects.toBeInstanceOf(ProtocolMismatch);
  });
});
