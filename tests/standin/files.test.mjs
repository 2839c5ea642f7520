import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, unlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { agent, home, ok, overview, problems, run } from './helpers.mjs';

const configFile = (dir, id) => agent(dir, id).configFile;
const bytes = (p) => readFileSync(p);

test('connect, config and disconnect restore the file byte for byte in every format', async (t) => {
  for (const id of ['workbuddy', 'claude-code', 'codex', 'hermes', 'marlin', 'tessel']) {
    await t.test(id, (t) => {
      const dir = home(t, 'clean');
      const file = configFile(dir, id);
      const before = bytes(file);
      ok(run(dir, ['desktop', 'connect', id]));
      assert.equal(agent(dir, id).connection, 'connected');
      assert.notDeepEqual(bytes(file), before, 'connecting writes the file');
      const report = ok(run(dir, ['desktop', 'config', id]));
      assert.deepEqual(problems('desktop config', report), []);
      assert.equal(report.state, 'intact');
      assert.ok(report.items.length > 0);
      assert.ok(report.items.every((i) => i.state === undefined && i.current === undefined));
      assert.deepEqual(bytes(report.backup), before, 'the backup holds the file as it was');
      for (const f of report.ownedFiles) assert.ok(existsSync(f.path) && f.exists, f.path);
      ok(run(dir, ['desktop', 'disconnect', id]));
      assert.deepEqual(bytes(file), before);
      assert.equal(agent(dir, id).connection, 'available');
      assert.ok(!existsSync(report.backup), 'the backup goes once it is restored');
      for (const f of report.ownedFiles) assert.ok(!existsSync(f.path), `${f.path} is removed`);
    });
  }
});

test('a file that did not exist is created owner-only and removed again', (t) => {
  const dir = home(t, 'clean');
  const file = configFile(dir, 'copilot');
  unlinkSync(file);
  const preview = ok(run(dir, ['desktop', 'preview', 'copilot']));
  assert.equal(preview.exists, false);
  assert.deepEqual(preview.replaces, []);
  ok(run(dir, ['desktop', 'connect', 'copilot']));
  assert.equal(statSync(file).mode & 0o777, 0o600);
  ok(run(dir, ['desktop', 'disconnect', 'copilot']));
  assert.ok(!existsSync(file));
});

test('hand edits change the status, and putting the file back restores it', async (t) => {
  const edits = [
    { why: 'a written value changed', edit: (s) => s.replace('"claude-sonnet-4-5"', '"claude-opus-4-1"'), status: 'connected-edited', state: 'edited', item: 'edited' },
    { why: 'a written key removed', edit: (s) => s.replace(/\s*"ANTHROPIC_MODEL": "[^"]*",?/, ''), status: 'connected-edited', state: 'edited', item: 'missing' },
    { why: 'the gateway address rewritten', edit: (s) => s.replace('https://api.qorai.example/anthropic', 'https://other.example'), status: 'overridden' },
    { why: 'the syntax broken', edit: (s) => s.replace('{', '{ oops'), status: 'unreadable', state: 'unreadable' },
  ];
  for (const e of edits) {
    await t.test(e.why, (t) => {
      const dir = home(t);
      const file = configFile(dir, 'claude-code');
      const good = readFileSync(file, 'utf8');
      writeFileSync(file, e.edit(good));
      const a = agent(dir, 'claude-code');
      assert.equal(a.connection, e.status);
      if (e.status === 'unreadable') {
        assert.match(a.problem.message, /settings\.json, line 1/);
        assert.equal(typeof a.problem.hint, 'string');
      }
      const report = ok(run(dir, ['desktop', 'config', 'claude-code']));
      if (e.state) assert.equal(report.state, e.state);
      if (e.item) {
        const model = report.items.find((i) => i.key === 'env.ANTHROPIC_MODEL');
        assert.equal(model.state, e.item);
        assert.equal(model.onDisconnect, 'keep');
        assert.deepEqual(report.kept, ['env.ANTHROPIC_MODEL']);
      }
      writeFileSync(file, good);
      assert.equal(agent(dir, 'claude-code').connection, 'connected');
    });
  }
});

test('deleting the file or the key helper breaks the connection; connecting repairs it', (t) => {
  const dir = home(t);
  const file = configFile(dir, 'claude-code');
  const helper = join(dir, 'setup/claude-code/key-helper.sh');
  unlinkSync(helper);
  assert.equal(agent(dir, 'claude-code').connection, 'broken-helper');
  ok(run(dir, ['desktop', 'connect', 'claude-code']));
  assert.ok(existsSync(helper));
  unlinkSync(file);
  assert.equal(agent(dir, 'claude-code').connection, 'broken-file');
  const report = ok(run(dir, ['desktop', 'config', 'claude-code']));
  assert.equal(report.state, 'file-gone');
  assert.ok(report.items.every((i) => i.state === 'missing'));
  ok(run(dir, ['desktop', 'connect', 'claude-code']));
  assert.equal(agent(dir, 'claude-code').connection, 'connected');
});

test('disconnecting an edited file keeps the edit and restores the rest', (t) => {
  const dir = home(t, 'clean');
  const file = configFile(dir, 'claude-code');
  const original = JSON.parse(readFileSync(file, 'utf8'));
  ok(run(dir, ['desktop', 'connect', 'claude-code']));
  const edited = JSON.parse(readFileSync(file, 'utf8'));
  edited.env.ANTHROPIC_MODEL = 'my-own-model';
  edited.theme = 'dark';
  writeFileSync(file, JSON.stringify(edited, null, 2));
  const out = ok(run(dir, ['desktop', 'disconnect', 'claude-code']));
  assert.deepEqual(out.kept, ['env.ANTHROPIC_MODEL']);
  const after = JSON.parse(readFileSync(file, 'utf8'));
  assert.equal(after.env.ANTHROPIC_MODEL, 'my-own-model');
  assert.equal(after.theme, 'dark');
  assert.equal(after.env.ANTHROPIC_API_KEY, original.env.ANTHROPIC_API_KEY, 'the cleared key comes back');
  assert.equal(after.env.ANTHROPIC_BASE_URL, undefined);
  assert.equal(after.apiKeyHelper, undefined);
});

test('taking over a foreign connection and letting go restores the command line\'s file', (t) => {
  const dir = home(t);
  const file = configFile(dir, 'kilo');
  const before = bytes(file);
  assert.equal(agent(dir, 'kilo').connection, 'foreign');
  assert.equal(run(dir, ['desktop', 'disconnect', 'kilo']).envelope.error.code, 'QOR_NOT_MANAGED');
  ok(run(dir, ['desktop', 'connect', 'kilo']));
  assert.equal(agent(dir, 'kilo').connection, 'connected');
  ok(run(dir, ['desktop', 'disconnect', 'kilo']));
  assert.deepEqual(bytes(file), before);
  assert.equal(agent(dir, 'kilo').connection, 'foreign');
});

test('switching to the agent\'s own settings puts its earlier file back, and back again', (t) => {
  const dir = home(t, 'clean');
  const file = configFile(dir, 'claude-code');
  const before = bytes(file);
  ok(run(dir, ['desktop', 'connect', 'claude-code']));
  assert.equal(agent(dir, 'claude-code').standby, true, 'the own key was set aside');
  ok(run(dir, ['desktop', 'connect', 'claude-code', '--route=own']));
  assert.equal(agent(dir, 'claude-code').connection, 'standby');
  assert.deepEqual(bytes(file), before);
  ok(run(dir, ['desktop', 'connect', 'claude-code']));
  assert.equal(agent(dir, 'claude-code').connection, 'connected');
  ok(run(dir, ['desktop', 'disconnect', 'claude-code']));
  assert.deepEqual(bytes(file), before);
  assert.equal(run(dir, ['desktop', 'connect', 'workbuddy', '--route=own']).envelope.error.code, 'QOR_NOT_CONNECTED');
});

test('a custom route connection writes the route, and a missing route refuses', (t) => {
  const dir = home(t, 'clean');
  ok(run(dir, ['desktop', 'connect', 'copilot', '--route=lab-proxy']));
  const a = agent(dir, 'copilot');
  assert.equal(a.routeId, 'lab-proxy');
  assert.match(readFileSync(a.configFile, 'utf8'), /10\.0\.0\.12/);
  assert.equal(run(dir, ['desktop', 'connect', 'copilot', '--route=gone']).envelope.error.code, 'QOR_ROUTE_NOT_FOUND');
  assert.equal(run(dir, ['desktop', 'connect', 'claude-code', '--route=lab-proxy']).envelope.error.code, 'QOR_ROUTE_INCOMPATIBLE');
});

test('TOML and YAML edits keep comments and the parts qor does not own', async (t) => {
  const files = [
    {
      id: 'codex',
      text: `# top comment\n"quoted key" = 'literal \\ text'\nmodel = "o3"   # trailing comment\nlimits = { tokens = 1_000, ratio = 0.5 }\nlist = [1, 2, "three",]\nwhen = 1979-05-27T07:32:00Z\n\n[tui]\nnotifications = true\n`,
      kept: ['# top comment', `"quoted key" = 'literal \\ text'`, '# trailing comment', 'limits = { tokens = 1_000, ratio = 0.5 }', '[tui]'],
    },
    {
      id: 'codex',
      text: `model = "o3"\nmodel_providers.qor.base_url = "https://mine.example"\n\n[tui]\nx = 1\n`,
      kept: ['[tui]\nx = 1'],
      written: /^model_providers\.qor\.api_key = /m,
      replaced: ['model_providers.qor.base_url', 'model'],
    },
    {
      id: 'hermes',
      text: `# hermes\nmodel:\n  provider: openrouter   # who\n  base_url: "https://x.example/v1"\nnotes: |\n  line one\n  line two\ntoolsets: [web, terminal]\nagent:\n  approvals: smart\n`,
      kept: ['# hermes', '# who', 'notes: |', '  line two', 'toolsets: [web, terminal]', '  approvals: smart'],
    },
    {
      id: 'hermes',
      text: `model: {provider: openrouter, base_url: "https://x.example/v1", max: 3}\nagent:\n  approvals: smart\n`,
      kept: ['  max: 3', '  approvals: smart'],
      replaced: ['model.provider', 'model.base_url'],
    },
  ];
  for (const f of files) {
    await t.test(`${f.id}: ${f.text.split('\n')[0]}`, (t) => {
      const dir = home(t, 'clean');
      const file = configFile(dir, f.id);
      writeFileSync(file, f.text);
      assert.equal(agent(dir, f.id).connection, 'available');
      if (f.replaced) assert.deepEqual(ok(run(dir, ['desktop', 'preview', f.id])).replaces.map((r) => r.key), f.replaced);
      ok(run(dir, ['desktop', 'connect', f.id]));
      const connected = readFileSync(file, 'utf8');
      for (const line of f.kept) assert.ok(connected.includes(line), `kept: ${line}\n${connected}`);
      if (f.written) assert.match(connected, f.written, 'a new key follows its dotted siblings');
      assert.equal(ok(run(dir, ['desktop', 'config', f.id])).state, 'intact');
      ok(run(dir, ['desktop', 'disconnect', f.id]));
      assert.equal(readFileSync(file, 'utf8'), f.text);
    });
  }
});

test('files outside the supported syntax are unreadable with the line that failed', async (t) => {
  const cases = [
    { id: 'codex', text: 'model = "o3"\nbroken = \n', line: 2 },
    { id: 'codex', text: 'model = "o3"\n[tui]\nx = 1\n[tui]\n', line: 4 },
    { id: 'codex', text: 'text = """\nmulti\n"""\n', line: 1 },
    { id: 'hermes', text: 'model:\n  provider: a\n   base_url: b\n', line: 3 },
    { id: 'hermes', text: 'model: &anchor\n  provider: a\n', line: 1 },
    { id: 'hermes', text: 'model:\n\tprovider: a\n', line: 2 },
  ];
  for (const c of cases) {
    await t.test(`${c.id}: ${JSON.stringify(c.text)}`, (t) => {
      const dir = home(t, 'clean');
      const file = configFile(dir, c.id);
      writeFileSync(file, c.text);
      const a = agent(dir, c.id);
      assert.equal(a.connection, 'unreadable');
      assert.match(a.problem.message, new RegExp(`line ${c.line}\\b`));
      const r = run(dir, ['desktop', 'connect', c.id]);
      assert.equal(r.envelope.error.code, 'QOR_CONFIG_UNREADABLE');
      assert.equal(readFileSync(file, 'utf8'), c.text, 'an unreadable file is never changed');
    });
  }
});

test('set changes the preference in the file; --dry-run changes nothing', (t) => {
  const dir = home(t);
  const file = configFile(dir, 'claude-code');
  const before = bytes(file);
  const dry = ok(run(dir, ['desktop', 'set', 'claude-code', 'permissions', 'bypass', '--dry-run']));
  assert.deepEqual(problems('desktop set', dry), []);
  assert.equal(dry.conflicts.length, 1, 'the file forbids bypass mode');
  assert.equal(dry.applies, 'new-session');
  assert.deepEqual(bytes(file), before);
  ok(run(dir, ['desktop', 'set', 'claude-code', 'permissions', 'bypass']));
  assert.equal(JSON.parse(readFileSync(file, 'utf8')).permissions.defaultMode, 'bypassPermissions');
  const field = ok(run(dir, ['desktop', 'config', 'claude-code'])).fields.find((f) => f.key === 'permissions');
  assert.equal(field.value, 'bypass');
  assert.equal(field.resolved, null);
  ok(run(dir, ['desktop', 'set', 'claude-code', 'permissions', 'default']));
  assert.equal(JSON.parse(readFileSync(file, 'utf8')).permissions.defaultMode, undefined);
  assert.equal(agent(dir, 'claude-code').connection, 'connected', 'preferences are not connection settings');
});

test('set refuses what cannot be chosen', async (t) => {
  const dir = home(t);
  const cases = [
    [['claude-code', 'telemetry', 'off'], 'QOR_PREF_LOCKED'],
    [['claude-code', 'nope', 'on'], 'QOR_PREF_UNKNOWN'],
    [['claude-code', 'thinking', 'maybe'], 'QOR_PREF_INVALID'],
    [['claude-code', 'model', 'no-such-model'], 'QOR_MODEL_UNKNOWN'],
    [['hermes', 'approvals', 'ask'], 'QOR_PREF_LOCKED'],
    [['codex', 'reasoning', 'high'], 'QOR_PREF_LOCKED'],
  ];
  for (const [args, code] of cases) {
    await t.test(args.join(' '), () => {
      const before = bytes(configFile(dir, args[0]));
      assert.equal(run(dir, ['desktop', 'set', ...args]).envelope.error.code, code);
      assert.deepEqual(bytes(configFile(dir, args[0])), before);
    });
  }
});

test('a hand-set value reads as a custom option; unsupported options refuse', (t) => {
  const dir = home(t);
  ok(run(dir, ['desktop', 'connect', 'codex']));
  const fields = ok(run(dir, ['desktop', 'config', 'codex'])).fields;
  const approval = fields.find((f) => f.key === 'approval');
  assert.equal(approval.value, 'custom');
  const custom = approval.options.find((o) => o.value === 'custom');
  assert.equal(custom.supported, false);
  assert.match(custom.label, /on-failure/);
  assert.equal(run(dir, ['desktop', 'set', 'codex', 'reasoning', 'minimal']).envelope.error.code, 'QOR_PREF_UNSUPPORTED');
  const risky = fields.find((f) => f.key === 'sandbox').options.find((o) => o.risk === 'high');
  assert.equal(risky.value, 'danger-full-access');
  ok(run(dir, ['desktop', 'set', 'codex', 'model', 'gpt-5-mini']));
  const set = ok(run(dir, ['desktop', 'set', 'codex', 'reasoning', 'high']));
  assert.equal(set.conflicts[0].value, 'gpt-5-mini');
  assert.equal(agent(dir, 'codex').defaultModel, 'gpt-5-mini');
  assert.equal(agent(dir, 'codex').connection, 'connected');
});

test('the overview is saved where the program reads it at start', (t) => {
  const dir = home(t);
  const r = run(dir, ['desktop', 'overview']);
  const saved = readFileSync(join(dir, 'cache/desktop-overview.json'), 'utf8').trimEnd().split('\n');
  assert.equal(saved.at(-1), r.lines.at(-1));
});

test('sign-in writes credentials.json owner-only; sign-out removes it', (t) => {
  const dir = home(t, 'fresh');
  const creds = join(dir, 'credentials.json');
  assert.ok(!existsSync(creds));
  assert.equal(overview(dir).account, null);
  ok(run(dir, ['login', '--json']));
  assert.equal(statSync(creds).mode & 0o777, 0o600);
  assert.equal(overview(dir).account.source, 'file');
  ok(run(dir, ['logout', '--json']));
  assert.ok(!existsSync(creds));
  assert.equal(overview(dir).account, null);
});

test('open records a recent use and what it would have started, and starts nothing', (t) => {
  const dir = home(t);
  const folder = join(dir, 'devworld/projects/notes');
  ok(run(dir, ['desktop', 'open', 'codex', `--dir=${folder}/`, '--continue']));
  const recents = JSON.parse(readFileSync(join(dir, 'recents.json'), 'utf8'));
  assert.equal(recents[0].agent, 'codex');
  assert.equal(recents[0].dir, `${folder}/`);
  const opened = readFileSync(join(dir, 'devworld/opened.log'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
  assert.deepEqual(opened.at(-1).command, ['codex', '--continue']);
  assert.equal(overview(dir).recents[0].agent, 'codex');
  assert.equal(run(dir, ['desktop', 'open', 'codex', `--dir=${join(dir, 'nowhere')}`]).envelope.error.code, 'QOR_DIR_MISSING');
  assert.equal(run(dir, ['desktop', 'open', 'opencode']).envelope.error.code, 'QOR_OPEN_BLOCKED');
  assert.equal(run(dir, ['desktop', 'open', 'claude-code', '--session=nope']).envelope.error.code, 'QOR_SESSION_NOT_FOUND');
});

test('connecting touches files under setup, so the watcher sees it', (t) => {
  const dir = home(t, 'clean');
  assert.ok(!existsSync(join(dir, 'setup/claude-code')));
  ok(run(dir, ['desktop', 'connect', 'claude-code']));
  assert.deepEqual(readdirSync(join(dir, 'setup/claude-code')), ['key-helper.sh']);
  assert.equal(statSync(join(dir, 'setup/claude-code/key-helper.sh')).mode & 0o777, 0o700);
});

test('nothing is read or written outside the tool home', (t) => {
  const fakeHome = mkdtempSync(join(tmpdir(), 'qor-fake-home-'));
  t.after(() => rmSync(fakeHome, { recursive: true, force: true }));
  const dir = home(t);
  for (const args of [['desktop', 'connect', 'workbuddy'], ['desktop', 'install', 'gemini'], ['login', '--json'], ['desktop', 'open', 'claude-code']])
    ok(run(dir, args, { env: { HOME: fakeHome } }));
  assert.deepEqual(readdirSync(fakeHome), []);
  assert.match(configFile(dir, 'workbuddy'), new RegExp(`^${dir}/devworld/home/`));
});
