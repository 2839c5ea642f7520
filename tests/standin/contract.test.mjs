import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { home, ok, problems, run, schema, keyPrefix } from './helpers.mjs';

const projects = (dir) => join(dir, 'devworld/projects');

// One row per permitted command, run against the demo world in its own home.
const commands = [
  { cmd: 'desktop overview', args: () => ['desktop', 'overview'] },
  { cmd: 'desktop connect', args: () => ['desktop', 'connect', 'workbuddy'] },
  { cmd: 'desktop disconnect', args: () => ['desktop', 'disconnect', 'claude-code'] },
  { cmd: 'desktop preview', args: () => ['desktop', 'preview', 'workbuddy'] },
  { cmd: 'desktop config', args: () => ['desktop', 'config', 'codex'] },
  { cmd: 'desktop set', args: () => ['desktop', 'set', 'claude-code', 'thinking', 'on'] },
  { cmd: 'desktop install', args: () => ['desktop', 'install', 'gemini'], streams: true },
  { cmd: 'desktop prepare', args: () => ['desktop', 'prepare', 'claude-desktop'], streams: true },
  { cmd: 'desktop uninstall', args: () => ['desktop', 'uninstall', 'claude-code'], streams: true },
  { cmd: 'desktop open', args: (d) => ['desktop', 'open', 'claude-code', `--dir=${join(projects(d), 'notes')}`, '--surface=cli'] },
  { cmd: 'desktop sessions', args: () => ['desktop', 'sessions', 'claude-code', '--limit=200'] },
  {
    cmd: 'desktop delete-sessions',
    args: (d) => ['desktop', 'delete-sessions', 'claude-code', `--dir=${join(projects(d), 'atlas-api')}`, '--id=5d2f8a10-3c4e-4b8a-9f21-7a6c1e0d9b3f'],
  },
  { cmd: 'desktop doctor', args: () => ['desktop', 'doctor'] },
  { cmd: 'desktop models', args: () => ['desktop', 'models'] },
  { cmd: 'desktop speedtest', args: () => ['desktop', 'speedtest', 'claude-sonnet-4-5'] },
  { cmd: 'desktop versions', args: () => ['desktop', 'versions', 'codex'] },
  { cmd: 'route', args: () => ['route', '--json'] },
  {
    cmd: 'route add',
    args: () => ['route', 'add', 'anthropic', 'chat', '--json', '--name=Home Relay', '--url=https://home-relay.example/v1', '--model=deepseek-chat', '--long-context=deepseek-chat'],
    stdin: 'relay-key-123456',
  },
  { cmd: 'route remove', args: () => ['route', 'remove', 'lab-proxy', '--json'] },
  { cmd: 'route models', args: () => ['route', 'models', '--json', '--url=https://relay.example/v1'], stdin: 'relay-key-123456' },
  { cmd: 'route default', args: () => ['route', 'default', 'pi', 'lab-proxy', '--json'] },
  { cmd: 'login', args: () => ['login', '--json'], streams: true },
  { cmd: 'logout', args: () => ['logout', '--json'] },
];

test('every permitted command answers a protocol-11 envelope whose data fits its record', async (t) => {
  assert.equal(commands.length, Object.keys(schema['x-commands']).length);
  for (const row of commands) {
    await t.test(row.cmd, (t) => {
      const dir = home(t);
      const r = run(dir, row.args(dir), { stdin: row.stdin });
      const data = ok(r);
      assert.equal(r.code, 0, r.stderr);
      assert.deepEqual(problems(row.cmd, data), []);
      if (row.streams) {
        const progressLines = r.lines.slice(0, -1).map((l) => JSON.parse(l));
        assert.ok(progressLines.length > 0, 'a streaming run prints progress first');
        for (const env of progressLines) {
          assert.equal(env.protocol, 11);
          assert.deepEqual(problems(row.cmd.split(' ').slice(0, 2).join(' ').replace(/^login.*/, 'login'), env.data, { progress: true }), []);
        }
      } else {
        assert.equal(r.lines.length, 1, 'a plain run prints only its envelope');
      }
    });
  }
});

test('key sign-in answers a login record and reads the key from standard input', (t) => {
  const dir = home(t);
  const data = ok(run(dir, ['login', '--json', '--with-key'], { stdin: `${keyPrefix}dev-StdinOnlyKey1234567\n` }));
  assert.deepEqual(problems('login', data), []);
  assert.equal(data.envOverride, false);
  assert.equal(ok(run(dir, ['login', '--json', '--with-key'], { stdin: `${keyPrefix}dev-StdinOnlyKey1234567`, env: { QOR_API_KEY: `${keyPrefix}env-EnvironmentKey12345` } })).envOverride, true);
});

test('--version prints the tool name and a version on its first line', (t) => {
  const r = run(home(t), ['--version']);
  assert.equal(r.code, 0);
  assert.match(r.lines[0], /^qor \d+\.\d+\.\d+$/);
});

test('unknown commands, flags and missing arguments are usage errors', async (t) => {
  const cases = [
    [[], 'no command'],
    [['desktop'], 'desktop without a subcommand'],
    [['desktop', 'launch'], 'unknown desktop subcommand'],
    [['route', 'x'], 'unknown route subcommand'],
    [['login', 'now'], 'login takes no subcommand'],
    [['desktop', 'overview', '--verbose'], 'unknown flag'],
    [['desktop', 'connect'], 'missing agent'],
    [['desktop', 'connect', 'codex', '--route'], 'flag without its value'],
    [['desktop', 'disconnect', 'codex', 'kilo'], 'extra argument'],
    [['desktop', 'set', 'claude-code', 'thinking'], 'missing value'],
    [['desktop', 'sessions', 'claude-code', '--limit=lots'], 'bad number'],
    [['route', 'add', 'smoke', '--json', '--name=a', '--url=https://a.example'], 'unknown protocol'],
    [['route', '--json', '--key=secret'], 'secrets are never flags'],
  ];
  for (const [args, why] of cases) {
    await t.test(why, (t) => {
      const r = run(home(t), args);
      assert.equal(r.envelope?.protocol, 11);
      assert.equal(r.envelope.ok, false);
      assert.equal(r.envelope.error.code, 'QOR_USAGE');
      assert.equal(typeof r.envelope.error.message, 'string');
      assert.notEqual(r.code, 0);
    });
  }
});

test('error runs exit non-zero with a coded error envelope', (t) => {
  const dir = home(t);
  for (const args of [['desktop', 'connect', 'no-such-agent'], ['desktop', 'connect', 'qwen'], ['desktop', 'disconnect', 'workbuddy']]) {
    const r = run(dir, args);
    assert.equal(r.envelope.ok, false, args.join(' '));
    assert.match(r.envelope.error.code, /^QOR_[A-Z_]+$/);
    assert.notEqual(r.code, 0);
    assert.deepEqual(problems('Envelope', r.envelope), []);
  }
});

test('texts for people follow QOR_LANG', (t) => {
  const dir = home(t);
  const cjk = /[\u4e00-\u9fff]/;
  const zh = ok(run(dir, ['desktop', 'preview', 'workbuddy'], { env: { QOR_LANG: 'zh' } }));
  const en = ok(run(dir, ['desktop', 'preview', 'workbuddy'], { env: { QOR_LANG: 'fr' } }));
  assert.match(zh.writes[0].purpose.text, cjk);
  assert.doesNotMatch(en.writes[0].purpose.text, cjk);
  const err = run(dir, ['desktop', 'connect', 'deepseek'], { env: { QOR_LANG: 'zh' } });
  assert.match(err.envelope.error.message, cjk);
  const fields = ok(run(dir, ['desktop', 'config', 'claude-code'], { env: { QOR_LANG: 'zh' } })).fields;
  assert.match(fields[0].label, cjk);
});

test('secrets arrive on standard input and never appear in any output', (t) => {
  const dir = home(t);
  const signIn = `${keyPrefix}dev-SecretSignIn0000000001`;
  const routeKey = 'route-secret-77665544';
  const outputs = [];
  const keep = (r) => {
    outputs.push(r.stdout, r.stderr);
    return r;
  };
  ok(keep(run(dir, ['login', '--json', '--with-key'], { stdin: signIn })));
  ok(keep(run(dir, ['route', 'add', 'chat', '--json', '--name=Secret Route', '--url=https://secret.example/v1', '--model=gpt-5'], { stdin: routeKey })));
  ok(keep(run(dir, ['route', 'models', '--json', '--url=https://secret.example/v1'], { stdin: routeKey })));
  ok(keep(run(dir, ['desktop', 'connect', 'workbuddy'])));
  ok(keep(run(dir, ['desktop', 'connect', 'copilot', '--route=secret-route'])));
  const all = ok(keep(run(dir, ['desktop', 'overview'])));
  for (const a of all.agents) {
    for (const sub of ['preview', 'config']) keep(run(dir, ['desktop', sub, a.id]));
  }
  keep(run(dir, ['desktop', 'doctor']));
  keep(run(dir, ['route', '--json']));
  keep(run(dir, ['desktop', 'open', 'pi', `--dir=${join(projects(dir), 'notes')}`]));
  const text = outputs.join('\n');
  assert.ok(!text.includes(signIn), 'the sign-in key leaked');
  assert.ok(!text.includes(routeKey), 'the route key leaked');
  assert.ok(!text.includes(`${keyPrefix}dev-Jm4Tq8Rz2Wx6Nc0Vb7Ls`), 'the demo key leaked');
  assert.ok(text.includes(`${keyPrefix}dev…0001`), 'keys show as a preview');
  assert.equal(all.account.keyPreview, `${keyPrefix}dev…0001`);
});

test('a damaged world still ends in a clear error envelope, and reset recovers', async (t) => {
  const { writeFileSync, readFileSync } = await import('node:fs');
  const dir = home(t, 'demo');
  const state = join(dir, 'devworld/state.json');
  const world = JSON.parse(readFileSync(state, 'utf8'));
  world.agents.codex.installed = 'yes';
  writeFileSync(state, JSON.stringify(world));
  const damaged = run(dir, ['desktop', 'overview']);
  assert.equal(damaged.envelope.error.code, 'QOR_STATE');
  assert.match(damaged.envelope.error.hint, /qor dev reset/);
  writeFileSync(state, '{ not json');
  assert.equal(run(dir, ['desktop', 'overview']).envelope.error.code, 'QOR_STATE');
  ok(run(dir, ['dev', 'reset']));
  ok(run(dir, ['desktop', 'overview']));
});
