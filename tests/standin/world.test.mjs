import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { agent, home, ok, overview, problems, run } from './helpers.mjs';

const statuses = ['unsupported', 'absent', 'available', 'connected', 'connected-edited', 'broken-helper', 'broken-file', 'overridden',
  'foreign', 'standby', 'outdated', 'unreadable'];
const known = ['claude-code', 'claude-desktop', 'codex', 'copilot', 'grok', 'hermes', 'kilo', 'opencode', 'pi', 'qwen', 'workbuddy'];

test('the demo world covers every status and every kind of agent record', (t) => {
  const o = overview(home(t));
  assert.deepEqual(problems('desktop overview', o), []);
  const ids = o.agents.map((a) => a.id);
  for (const id of known) assert.ok(ids.includes(id), id);
  assert.ok(ids.filter((id) => !known.includes(id)).length >= 2, 'agents the program does not know by name');
  const has = (pred, what) => assert.ok(o.agents.some(pred), what);
  for (const s of statuses) has((a) => a.connection === s, s);
  for (const r of ['key', 'login', 'models', 'route']) has((a) => a.connection === 'outdated' && a.outdated === r, `outdated ${r}`);
  for (const m of ['persistent', 'launch']) has((a) => a.mode === m, m);
  for (const s of ['desktop', 'cli']) has((a) => a.surfaces.includes(s), s);
  for (const w of ['command', 'handoff', 'page', null]) has((a) => a.installs.some((i) => i.way === w), `way ${w}`);
  for (const r of ['trash', 'command', 'settings', null]) has((a) => a.installs.some((i) => i.removal === r), `removal ${r}`);
  has((a) => a.bundledCode?.state === 'stuck', 'a stuck code package');
  has((a) => a.versions.some((v) => !v.fresh), 'a stale version row');
  has((a) => a.versions.some((v) => v.fresh), 'a fresh version row');
  has((a) => a.versions.some((v) => v.check === 'update-available' && v.latest), 'an update');
  has((a) => a.experimental, 'experimental');
  has((a) => a.routeId && a.routes.some((r) => r.id === a.routeId), 'a custom route in use');
  has((a) => a.routeId && !a.routes.some((r) => r.id === a.routeId), 'a missing custom route');
  has((a) => a.standby, 'own settings set aside');
  has((a) => a.confirms.connect && a.confirms.disconnect, 'confirmations');
  has((a) => a.restartRequired, 'restart required');
  has((a) => a.connection === 'unreadable' && a.problem?.message, 'problem');
  has((a) => a.routesProblem?.message, 'routes problem');
  has((a) => a.modelSelectable && a.defaultModel, 'a changeable model');
  has((a) => !a.installed && a.installable, 'installable');
  has((a) => a.downloadUrl && !a.installable, 'a download page only');
  assert.equal(o.account.source, 'file');
  assert.equal(o.gatewayHost, 'api.qorai.example');
  assert.ok(o.recents.some((r) => r.dir === null) && o.recents.some((r) => r.dir));
  for (const a of o.agents) if (a.configFile) assert.ok(a.configFile.startsWith('/'), a.configFile);
});

test('scenarios seed the worlds tests ask for', async (t) => {
  const cases = {
    fresh: (o) => {
      assert.equal(o.account, null);
      assert.ok(!o.agents.some((a) => ['connected', 'connected-edited', 'outdated', 'foreign', 'standby'].includes(a.connection)));
    },
    clean: (o) => {
      assert.equal(o.account.source, 'file');
      assert.ok(o.agents.every((a) => ['available', 'absent', 'unsupported'].includes(a.connection)));
    },
    empty: (o) => assert.deepEqual(o.agents, []),
    'signed-out': (o) => {
      assert.equal(o.account, null);
      assert.ok(o.agents.some((a) => a.connection === 'connected' && a.routeId === null));
    },
    rejected: (o) => assert.equal(o.account.check, 'rejected'),
    unverified: (o) => assert.equal(o.account.check, 'unverified'),
    expiring: (o) => assert.equal(o.account.daysLeft, 3),
    expired: (o) => assert.equal(o.account.daysLeft, -3),
    'low-balance': (o) => assert.equal(o.account.balance, 0.5),
    'low-allowance': (o) => assert.equal(o.account.keyAvailable, 0.2),
    unlimited: (o) => {
      assert.equal(o.account.unlimited, true);
      assert.equal(o.account.daysLeft, null);
      assert.equal(o.account.expiresAt, null);
    },
    'no-node': () => {},
    'many-sessions': () => {},
    'speed-trouble': () => {},
    demo: () => {},
    // Preferences held by the files do not touch the connections.
    settings: (o) => assert.equal(o.agents.find((a) => a.id === 'claude-code').connection, 'connected'),
  };
  const listed = ok(run(home(t), ['dev', 'scenarios'])).map((s) => s.name);
  assert.deepEqual([...listed].sort(), Object.keys(cases).sort());
  for (const [name, check] of Object.entries(cases)) {
    await t.test(name, (t) => {
      const o = overview(home(t, name));
      assert.deepEqual(problems('desktop overview', o), []);
      check(o);
    });
  }
  const r = run(home(t), ['dev', 'scenario', 'nope']);
  assert.equal(r.envelope.error.code, 'QOR_USAGE');
});

test('QOR_DEV_SCENARIO seeds on first use; reset starts again', (t) => {
  const dir = home(t);
  assert.deepEqual(overview(dir, { QOR_DEV_SCENARIO: 'empty' }).agents, []);
  assert.deepEqual(overview(dir, { QOR_DEV_SCENARIO: 'demo' }).agents, [], 'only the first use seeds');
  assert.ok(overview(dir, { QOR_DEV_RESET: '1' }).agents.length > 10);
  ok(run(dir, ['desktop', 'disconnect', 'claude-code']));
  ok(run(dir, ['dev', 'reset']));
  assert.equal(agent(dir, 'claude-code').connection, 'connected');
});

test('sessions list their folders, titles, branches, forks and blocked folders', (t) => {
  const dir = home(t);
  const list = ok(run(dir, ['desktop', 'sessions', 'claude-code', '--limit=200']));
  assert.deepEqual(problems('desktop sessions', list), []);
  assert.equal(list.supported, true);
  assert.equal(list.deletable, true);
  assert.equal(list.line, 'qor');
  const s = list.sessions;
  assert.ok(new Set(s.map((x) => x.dir)).size >= 4, 'several folders');
  assert.ok(s.some((x) => x.blocked === 'missing-dir'));
  assert.ok(s.some((x) => x.title === null) && s.some((x) => x.title?.trim() === '') && s.some((x) => x.title?.length > 150));
  assert.ok(s.some((x) => x.branch) && s.some((x) => x.branch === null));
  assert.ok(s.some((x) => x.action === 'fork') && s.some((x) => x.action === 'resume'));
  assert.ok(s.some((x) => x.updatedAt === null));
  assert.equal(ok(run(dir, ['desktop', 'sessions', 'claude-code', '--limit=2'])).sessions.length, 2);
  const notes = join(dir, 'devworld/projects/notes/');
  const inNotes = ok(run(dir, ['desktop', 'sessions', 'claude-code', `--dir=${notes}`])).sessions;
  assert.ok(inNotes.length > 0 && inNotes.every((x) => x.dir === notes.slice(0, -1)));
  const copilot = ok(run(dir, ['desktop', 'sessions', 'copilot']));
  assert.deepEqual([copilot.supported, copilot.sessions, copilot.line], [false, [], null]);
  const codex = ok(run(dir, ['desktop', 'sessions', 'codex']));
  assert.equal(codex.deletable, false);
  assert.ok(codex.sessions.some((x) => x.action === 'fork'));
});

test('deleting sessions answers per session with every status and reason', (t) => {
  const dir = home(t);
  const p = (name) => `--dir=${join(dir, 'devworld/projects', name)}`;
  const del = (id, ...args) => ok(run(dir, ['desktop', 'delete-sessions', id, ...args])).results;
  const results = [
    ...del('claude-code', p('atlas-api'), '--id=5d2f8a10-3c4e-4b8a-9f21-7a6c1e0d9b3f', '--id=9e8d7c6b-5a49-4382-8716-05f4e3d2c1b0', '--id=not-there',
      p('web-console'), '--id=e07a4b93-8d2c-4e6f-a1b5-6f3c9d2e8a74', p('notes'), '--id=2a3b4c5d-6e7f-4809-a1b2-c3d4e5f6a7b8'),
    ...del('opencode', p('web-console'), '--id=ses_6b1f0a2c3d4e', p('atlas-api'), '--id=ses_5a0e9f1b2c3d', p('notes'), '--id=ses_4f9d8e0a1b2c',
      p('数据管道'), '--id=ses_3e8c7d9f0a1b'),
    ...del('pi', p('notes'), '--id=pi-20250914-0931', p('atlas-api'), '--id=pi-20250913-1710'),
  ];
  for (const r of results) assert.deepEqual(problems('DeleteOutcome', r), []);
  const seen = Object.fromEntries(results.map((r) => [r.id, [r.status, r.reason]]));
  assert.deepEqual(seen['5d2f8a10-3c4e-4b8a-9f21-7a6c1e0d9b3f'], ['deleted', null]);
  assert.deepEqual(seen['not-there'], ['not-found', null]);
  const reasons = new Set(results.map((r) => r.reason));
  for (const r of ['active', 'exit-1', 'still-there', 'unknown-state', 'ambiguous', 'outside-root', 'no-binary', 'unconfirmed', 'out-of-time'])
    assert.ok(reasons.has(r), r);
  assert.ok(new Set(results.map((r) => r.status)).size >= 4, 'deleted, not-found and failing statuses');
  const left = ok(run(dir, ['desktop', 'sessions', 'claude-code'])).sessions.map((s) => s.id);
  assert.ok(!left.includes('5d2f8a10-3c4e-4b8a-9f21-7a6c1e0d9b3f'), 'a deleted session is gone');
  assert.ok(left.includes('e07a4b93-8d2c-4e6f-a1b5-6f3c9d2e8a74'), 'a refusing session stays');
  assert.equal(run(dir, ['desktop', 'delete-sessions', 'codex', p('notes'), '--id=x']).envelope.error.code, 'QOR_SESSIONS_NOT_DELETABLE');
  assert.equal(run(dir, ['desktop', 'delete-sessions', 'claude-code', '--id=x']).envelope.error.code, 'QOR_USAGE');
});

test('a batch of ten deletes from the many-sessions world', (t) => {
  const dir = home(t, 'many-sessions');
  const sessions = ok(run(dir, ['desktop', 'sessions', 'claude-code'])).sessions;
  assert.ok(sessions.length >= 30);
  const batch = sessions.filter((s) => s.id.startsWith('gen-')).slice(0, 10);
  const args = [];
  let last;
  for (const s of batch) {
    if (s.dir !== last) args.push(`--dir=${s.dir}`);
    last = s.dir;
    args.push(`--id=${s.id}`);
  }
  const results = ok(run(dir, ['desktop', 'delete-sessions', 'claude-code', ...args])).results;
  assert.deepEqual(results.map((r) => r.status), Array(10).fill('deleted'));
  assert.equal(ok(run(dir, ['desktop', 'sessions', 'claude-code'])).sessions.length, sessions.length - 10);
});

test('diagnostics cover every group and status, and name agents with their setup', (t) => {
  const report = ok(run(home(t), ['desktop', 'doctor']));
  assert.deepEqual(problems('desktop doctor', report), []);
  const pairs = new Set(report.checks.map((c) => c.group));
  assert.deepEqual([...pairs].sort(), ['account', 'other', 'tools']);
  assert.deepEqual([...new Set(report.checks.map((c) => c.status))].sort(), ['fail', 'ok', 'warn']);
  const outdated = report.checks.find((c) => c.agent === 'tessel');
  assert.deepEqual(outdated.setup, { connection: 'outdated', outdated: 'route' });
  assert.ok(report.checks.some((c) => c.status !== 'ok' && c.agent && c.hint));
  const signedOut = ok(run(home(t, 'signed-out'), ['desktop', 'doctor']));
  assert.equal(signedOut.checks.find((c) => c.id === 'account.signin').status, 'fail');
});

test('models list every family with a duplicate; signed out they are refused', (t) => {
  const models = ok(run(home(t), ['desktop', 'models']));
  assert.deepEqual(problems('desktop models', models), []);
  for (const prefix of ['claude-', 'gpt-', 'gemini-', 'deepseek-']) assert.ok(models.some((m) => m.toLowerCase().startsWith(prefix)), prefix);
  assert.ok(models.some((m) => !/^(claude|gpt|gemini|deepseek)-/i.test(m)), 'other');
  assert.ok(models.some((m) => /^GPT-/.test(m)), 'an upper-case id');
  assert.ok(new Set(models).size < models.length, 'a duplicate');
  assert.equal(run(home(t, 'fresh'), ['desktop', 'models']).envelope.error.code, 'QOR_NOT_SIGNED_IN');
  assert.equal(run(home(t, 'rejected'), ['desktop', 'models']).envelope.error.code, 'QOR_KEY_INVALID');
});

test('the speed test measures and reports rate limits, time-outs and unsupported models', (t) => {
  const report = ok(run(home(t), ['desktop', 'speedtest']));
  assert.deepEqual(problems('desktop speedtest', report), []);
  assert.ok(report.connectMs > 0);
  const codes = report.results.map((r) => r.error?.code ?? 'measured');
  for (const c of ['measured', 'QOR_RATE_LIMITED', 'QOR_SPEEDTEST_TIMEOUT', 'QOR_SPEEDTEST_UNSUPPORTED']) assert.ok(codes.includes(c), c);
  const measured = report.results.find((r) => r.ok);
  assert.ok(measured.ttftMs > 0 && measured.totalMs > measured.ttftMs && measured.tokensPerSecond > 0);
  assert.equal(report.results.find((r) => r.error?.code === 'QOR_RATE_LIMITED').error.status, 429);
  const one = ok(run(home(t), ['desktop', 'speedtest', 'gpt-5']));
  assert.deepEqual(one.results.map((r) => r.model), ['gpt-5']);
});

test('a stale version row becomes fresh once versions has checked it', (t) => {
  const dir = home(t);
  assert.ok(agent(dir, 'codex').versions.some((v) => !v.fresh));
  const v = ok(run(dir, ['desktop', 'versions', 'codex']));
  assert.deepEqual(problems('desktop versions', v), []);
  assert.deepEqual(v.surfaces.map((s) => [s.surface, s.check, s.latest, s.fresh]), [['app', 'not-installed', null, true], ['cli', 'update-available', '0.48.0', true]]);
  assert.ok(agent(dir, 'codex').versions.every((r) => r.fresh));
  assert.ok(agent(dir, 'deepseek').versions.every((r) => r.check === 'unsupported'));
});
