import { accounts, agents, demoOverview } from '../../tests/fixtures';
import { agent } from '../../tests/fixtures/overview';
import type { Agent, Overview, Recent, SessionList } from '../records';
import { planAction, popoverModel, projectChoices, railOrder, type Plan } from './model';

const HOME = '/Users/demo';

function only(subject: Agent, recents: Recent[] = []) {
  return popoverModel({ agents: [subject], account: null, recents });
}

const recent = (agentId: string, dir: string | null, at: number): Recent => ({ agent: agentId, dir, at });

describe('popover rows', () => {
  // One line per kind of agent: what the row plans, what its side button offers, its mark, and
  // whether (and as what) it is listed as needing attention.
  it.each<{ name: string; agent: Agent; recents?: Recent[]; plan: Plan['kind']; choice: string | null; mark: string | null; attention: string | null }>([
    { name: 'broken helper', agent: agents.copilot, plan: 'blocked', choice: null, mark: 'dot', attention: 'status.repair' },
    { name: 'broken file', agent: agents.grok, plan: 'blocked', choice: null, mark: 'dot', attention: 'status.repair' },
    { name: 'connectable', agent: agent({ id: 'kimi', name: 'Kimi', connection: 'available', cliVersion: '1' }), plan: 'connect', choice: null, mark: 'action', attention: null },
    { name: 'launch without projects', agent: agents.qwen, plan: 'choose', choice: null, mark: null, attention: null },
    { name: 'overridden', agent: agents.hermes, plan: 'choose', choice: null, mark: 'dot', attention: 'status.overridden' },
    { name: 'unreadable', agent: agents.pi, plan: 'choose', choice: null, mark: 'dot', attention: 'status.unreadable' },
    { name: 'foreign', agent: agents.kilo, plan: 'choose', choice: null, mark: null, attention: null },
    { name: 'standby', agent: agents.opencode, plan: 'choose', choice: null, mark: null, attention: null },
    { name: 'command line with projects', agent: agents.claudeCode, recents: [recent('claude-code', `${HOME}/code/a`, 5)], plan: 'project', choice: 'projects', mark: null, attention: null },
    { name: 'desktop app only', agent: agents.claudeDesktop, plan: 'app', choice: null, mark: null, attention: null },
    { name: 'app with a command line, no projects', agent: agents.codex, plan: 'app', choice: 'choose', mark: 'dot', attention: 'status.outdated' },
    { name: 'app with a command line and projects', agent: agents.codex, recents: [recent('codex', `${HOME}/code/api`, 5)], plan: 'app', choice: 'projects', mark: 'dot', attention: 'status.outdated' },
    { name: 'app whose command line is not installed', agent: agent({ id: 'x', name: 'X', connection: 'connected', surfaces: ['desktop', 'cli'], appPath: '/Applications/X.app', cliVersion: null }), plan: 'app', choice: null, mark: null, attention: null },
  ])('$name', ({ agent: subject, recents, plan, choice, mark, attention }) => {
    const model = only(subject, recents);
    expect(model.rows).toHaveLength(1);
    const row = model.rows[0]!;
    expect(row.key).toBe(`agent:${subject.id}`);
    expect(row.plan.kind).toBe(plan);
    expect(row.choice?.kind ?? null).toBe(choice);
    expect(row.mark.kind).toBe(mark);
    expect(model.attention.map((entry) => entry.status)).toEqual(attention === null ? [] : [attention]);
    for (const entry of model.attention) {
      expect(entry.key).toBe(`attention:${subject.id}`);
      expect(entry.action).toEqual({ type: 'main', navigation: { view: 'agent', agent: subject.id } });
    }
  });

  it.each([
    ['absent', agents.workbuddy],
    ['not installed', agents.deepseek],
    ['unsupported though installed', agent({ id: 'amp', name: 'Amp', connection: 'unsupported' })],
  ])('leaves out an agent that is %s', (_, subject) => {
    expect(only(subject).rows).toEqual([]);
  });

  it('follows the rail order: desktop apps, then the others, experimental ones last', () => {
    const model = popoverModel(demoOverview);
    const ids = model.rows.map((row) => row.agent.id);
    expect(ids.slice(0, 2)).toEqual(['claude-desktop', 'codex']);
    expect(ids[ids.length - 1]).toBe('gemini');
    expect(model.attention.map((entry) => entry.agent.id)).toEqual(['codex', 'copilot', 'grok', 'hermes', 'pi', 'gemini']);
    expect(railOrder([agents.gemini, agents.qwen, agents.claudeDesktop]).map((a) => a.id)).toEqual(['claude-desktop', 'qwen', 'gemini']);
  });

  it('offers the five newest folders of the agent, one per folder, the newest as the plan', () => {
    const recents = [
      recent('claude-code', `${HOME}/a`, 1),
      recent('claude-code', `${HOME}/b/`, 7),
      recent('claude-code', `${HOME}/b`, 2),
      recent('codex', `${HOME}/other`, 99),
      recent('claude-code', null, 98),
      ...['c', 'd', 'e', 'f'].map((name, index) => recent('claude-code', `${HOME}/${name}`, 3 + index)),
    ];
    const row = only(agents.claudeCode, recents).rows[0]!;
    expect(row.plan).toEqual({ kind: 'project', dir: `${HOME}/b/`, name: 'b' });
    expect(row.choice?.kind === 'projects' && row.choice.projects.map((p) => p.dir)).toEqual([`${HOME}/b/`, `${HOME}/f`, `${HOME}/e`, `${HOME}/d`, `${HOME}/c`]);
  });
});

describe('popover account line', () => {
  it.each<{ name: string; account: Overview['account']; signedIn: boolean; balance: number | null }>([
    { name: 'signed out', account: null, signedIn: false, balance: null },
    { name: 'limited key: the smaller amount', account: accounts.file, signedIn: true, balance: 12.25 },
    { name: 'unlimited key: the balance', account: accounts.envUnlimited, signedIn: true, balance: 1234.56 },
    { name: 'nothing known', account: { ...accounts.file, balance: null, keyAvailable: null }, signedIn: true, balance: null },
  ])('$name', ({ account, signedIn, balance }) => {
    const model = popoverModel({ agents: [], account, recents: [] });
    expect({ signedIn: model.signedIn, balance: model.balance }).toEqual({ signedIn, balance });
  });
});

describe('popover actions', () => {
  it.each<{ plan: Plan; action: unknown }>([
    { plan: { kind: 'app' }, action: { type: 'open', agent: 'codex', options: { surface: 'app' } } },
    { plan: { kind: 'project', dir: '/p/api', name: 'api' }, action: { type: 'open', agent: 'codex', options: { surface: 'cli', dir: '/p/api' } } },
    { plan: { kind: 'choose' }, action: { type: 'main', navigation: { view: 'choose-folder', agent: 'codex' } } },
    { plan: { kind: 'connect' }, action: { type: 'main', navigation: { view: 'agent', agent: 'codex' } } },
    { plan: { kind: 'blocked' }, action: null },
  ])('$plan.kind', ({ plan, action }) => {
    expect(planAction('codex', plan)).toEqual(action);
  });
});

describe('project choices', () => {
  const projects = [
    { dir: `${HOME}/code/app`, name: 'app', at: 3 },
    { dir: `${HOME}/code/api`, name: 'api', at: 2 },
    { dir: `${HOME}/code/lib`, name: 'lib', at: 1 },
  ];
  const session = (id: string, dir: string, updatedAt: string | null, extra: Partial<SessionList['sessions'][number]> = {}) => ({
    id,
    title: `title ${id}`,
    updatedAt,
    branch: null,
    dir,
    blocked: null,
    action: 'resume',
    ...extra,
  });
  const list = (sessions: SessionList['sessions'], line: SessionList['line'] = 'qor'): SessionList => ({ agent: 'claude-code', supported: true, sessions, line });

  it('continues the newest resumable session of each folder and offers a fresh one beside it', () => {
    const choices = projectChoices(
      'claude-code',
      projects,
      list([
        // app/: the newest is blocked, the older one resumes.
        session('gone', `${HOME}/code/app/`, '2025-12-05T10:00:00Z', { blocked: 'missing-dir' }),
        session('older', `${HOME}/code/app`, '2025-12-04T10:00:00Z', { title: '  ' }),
        // api: every session needs a copy on the line, so nothing to continue.
        session('forked', `${HOME}/code/api`, '2025-12-05T10:00:00Z', { action: 'fork' }),
      ]),
    );
    expect(choices.map((c) => c.key)).toEqual([`${HOME}/code/app`, `${HOME}/code/api`, `${HOME}/code/lib`, 'choose']);
    expect(choices[0]).toMatchObject({
      action: { type: 'open', agent: 'claude-code', options: { surface: 'cli', dir: `${HOME}/code/app`, session: 'older' } },
      resume: { title: null },
      fresh: { type: 'open', agent: 'claude-code', options: { surface: 'cli', dir: `${HOME}/code/app` } },
    });
    for (const plain of choices.slice(1, 3)) {
      expect(plain.resume).toBeUndefined();
      expect(plain.fresh).toBeUndefined();
      expect(plain.action).toEqual({ type: 'open', agent: 'claude-code', options: { surface: 'cli', dir: plain.key } });
    }
    expect(choices[3]).toEqual({ key: 'choose', project: null, action: { type: 'main', navigation: { view: 'choose-folder', agent: 'claude-code' } } });
  });

  it('resumes a fork-marked session in place when the list names no line', () => {
    const [first] = projectChoices('claude-code', projects.slice(0, 1), list([session('f', `${HOME}/code/app`, null, { action: 'fork' })], null));
    expect(first?.resume).toEqual({ title: 'title f' });
  });

  it.each<[string, SessionList | null]>([
    ['unknown', null],
    ['unsupported', { agent: 'qwen', supported: false, sessions: [], line: null }],
    ['empty', list([])],
  ])('offers no session while the list is %s', (_, sessions) => {
    const choices = projectChoices('claude-code', projects, sessions);
    expect(choices.filter((c) => c.resume !== undefined)).toEqual([]);
    expect(choices).toHaveLength(4);
  });
});
