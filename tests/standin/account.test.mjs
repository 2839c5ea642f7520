import { test } from 'node:test';
import assert from 'node:assert/strict';
import { home, ok, overview, problems, run, start, keyPrefix } from './helpers.mjs';

test('browser sign-in streams an https authorization address, then signs in', (t) => {
  const dir = home(t, 'fresh');
  const r = run(dir, ['login', '--json']);
  assert.ok(r.progress.length >= 2);
  for (const e of r.progress) {
    assert.deepEqual(problems('login', e, { progress: true }), []);
    assert.equal(new URL(e.url).protocol, 'https:');
  }
  assert.deepEqual(ok(r), { envOverride: false });
  const account = overview(dir).account;
  assert.equal(account.source, 'file');
  assert.ok(account.keyPreview.startsWith(keyPrefix));
});

test('signing in again through the browser keeps the saved key', (t) => {
  const dir = home(t);
  const before = overview(dir).account.keyPreview;
  ok(run(dir, ['login', '--json']));
  assert.equal(overview(dir).account.keyPreview, before);
  assert.equal(overview(dir).agents.find((a) => a.id === 'codex').outdated, 'models', 'connections stay as they were');
});

test('the browser sign-in can be made to fail or to hang', async (t) => {
  const failed = run(home(t, 'fresh'), ['login', '--json'], { env: { QOR_DEV_LOGIN: 'fail' } });
  assert.equal(failed.envelope.error.code, 'QOR_LOGIN_DENIED');
  assert.ok(failed.progress.length > 0, 'the address came first');

  const dir = home(t, 'fresh');
  const hanging = start(dir, ['login', '--json'], { env: { QOR_DEV_LOGIN: 'hang' } });
  await new Promise((res) => setTimeout(res, 800));
  const lines = hanging.output().trim().split('\n');
  assert.equal(lines.length, 1);
  assert.equal(JSON.parse(lines[0]).data.event, 'authorize');
  hanging.child.kill('SIGKILL');
  await hanging.done;
  assert.equal(overview(dir).account, null);
});

test('key sign-in checks the key before saving it', async (t) => {
  const cases = [
    [`${keyPrefix}has a space-1234567890`, 'QOR_KEY_MALFORMED'],
    [`${keyPrefix}two-lines-1234567890\n${keyPrefix}second`, 'QOR_KEY_MALFORMED'],
    ['sk-wrong-prefix-1234567890', 'QOR_KEY_MALFORMED'],
    [`${keyPrefix}short`, 'QOR_KEY_MALFORMED'],
    ['', 'QOR_KEY_MALFORMED'],
    [`${keyPrefix}dev-revoked1234567890abc`, 'QOR_KEY_INVALID'],
  ];
  for (const [key, code] of cases) {
    await t.test(JSON.stringify(key), (t) => {
      const dir = home(t, 'fresh');
      const r = run(dir, ['login', '--json', '--with-key'], { stdin: key });
      assert.equal(r.envelope.error.code, code);
      assert.equal(typeof r.envelope.error.hint, 'string');
      assert.ok(!r.stdout.includes(key) || key === '', 'the key is not echoed');
      assert.equal(overview(dir).account, null);
    });
  }
  const dir = home(t, 'fresh');
  ok(run(dir, ['login', '--json', '--with-key'], { stdin: `${keyPrefix}dev-GoodKey1234567890ab\r\n` }));
  assert.equal(overview(dir).account.keyPreview, `${keyPrefix}dev…90ab`);
});

test('QOR_API_KEY overrides the saved sign-in', (t) => {
  const dir = home(t);
  const env = { QOR_API_KEY: `${keyPrefix}env-EnvironmentKey12345` };
  assert.equal(ok(run(dir, ['login', '--json'], { env })).envOverride, true);
  const account = overview(dir, env).account;
  assert.equal(account.source, 'env');
  assert.equal(account.keyName, null);
  assert.equal(account.keyPreview, `${keyPrefix}env…2345`);
  assert.equal(overview(home(t, 'fresh'), env).account.source, 'env', 'a key in the environment counts as signed in');
});

test('account check results come from the world and from the key', (t) => {
  const dir = home(t);
  ok(run(dir, ['login', '--json', '--with-key'], { stdin: `${keyPrefix}dev-GoodKey1234567890ab` }));
  assert.equal(overview(dir).account.check, 'ok');
  assert.equal(overview(dir, { QOR_API_KEY: `${keyPrefix}dev-revokedButWellFormed` }).account.check, 'rejected');
});

test('logout signs out and leaves the connections alone', (t) => {
  const dir = home(t);
  ok(run(dir, ['logout', '--json']));
  const o = overview(dir);
  assert.equal(o.account, null);
  assert.equal(o.agents.find((a) => a.id === 'claude-code').connection, 'connected');
  assert.deepEqual(ok(run(dir, ['logout', '--json'])), { signedOut: false });
});

test('route lists the built-in route first, then the custom ones', (t) => {
  const list = ok(run(home(t), ['route', '--json']));
  assert.deepEqual(problems('route', list), []);
  assert.equal(list[0].source, 'builtin');
  assert.ok(list.slice(1).every((r) => r.source === 'manual'));
  assert.deepEqual(list.map((r) => r.id), ['qor', 'relay-east', 'lab-proxy']);
});

test('route add validates its flags and its key', async (t) => {
  const add = (dir, flags, key = 'relay-key-1234') => run(dir, ['route', 'add', ...flags], { stdin: key });
  const base = ['--json', '--name=Home', '--url=https://home.example/v1'];
  const cases = [
    [['chat', '--json', '--name= ', '--url=https://home.example/v1', '--model=m'], undefined, 'QOR_ROUTE_INVALID'],
    [['chat', ...base, '--model=m'], '  ', 'QOR_ROUTE_INVALID'],
    [['chat', '--json', '--name=Home', '--url=ftp://home.example', '--model=m'], undefined, 'QOR_ROUTE_INVALID'],
    [['chat', '--json', '--name=Home', '--url=https:///path', '--model=m'], undefined, 'QOR_ROUTE_INVALID'],
    [['chat', '--json', '--name=Home', `--url=${keyPrefix}pasted-key`, '--model=m'], 'https://home.example/v1', 'QOR_ROUTE_INVALID'],
    [[...base], undefined, 'QOR_ROUTE_INVALID'],
    [['chat', ...base], undefined, 'QOR_ROUTE_INVALID'],
    [['chat', ...base, '--model= '], undefined, 'QOR_ROUTE_INVALID'],
    [['chat', ...base, '--model=a', '--long-context=b'], undefined, 'QOR_ROUTE_INVALID'],
    [['chat', ...base, '--model=a'], 'two words', 'QOR_KEY_MALFORMED'],
    [['chat', '--json', '--name=Relay East', '--url=https://x.example', '--model=a'], undefined, 'QOR_ROUTE_EXISTS'],
    [['chat', '--json', '--name=Down', '--url=https://down.invalid', '--model=a'], undefined, 'QOR_ROUTE_UNREACHABLE'],
    [['fax', ...base], undefined, 'QOR_USAGE'],
  ];
  for (const [flags, key, code] of cases) {
    await t.test(`${flags.join(' ')} ${code}`, (t) => {
      const dir = home(t);
      assert.equal(add(dir, flags, key).envelope.error.code, code);
      assert.equal(ok(run(dir, ['route', '--json'])).length, 3, 'nothing was added');
    });
  }
  const dir = home(t);
  ok(add(dir, ['anthropic', '--json', '--name=Only Anthropic', '--url=https://a.example']));
  ok(add(dir, ['chat', 'anthropic', '--json', '--name=Both', '--url=https://b.example', '--model=x', '--model=y', '--long-context=y']));
  const list = ok(run(dir, ['route', '--json']));
  const both = list.find((r) => r.id === 'both');
  assert.deepEqual(both.protocols, ['anthropic', 'chat'], 'protocols keep their fixed order');
  assert.ok(overview(dir).agents.find((a) => a.id === 'tessel').routes.some((r) => r.id === 'both' && r.host === 'b.example'));
});

test('route remove leaves a connected agent on a missing route and resets launch defaults', (t) => {
  const dir = home(t);
  ok(run(dir, ['route', 'remove', 'relay-east', '--json']));
  const agents = overview(dir).agents;
  const tessel = agents.find((a) => a.id === 'tessel');
  assert.equal(tessel.routeId, 'relay-east');
  assert.ok(!tessel.routes.some((r) => r.id === 'relay-east'));
  assert.equal(agents.find((a) => a.id === 'pi').routeId, null);
  assert.equal(run(dir, ['route', 'remove', 'relay-east', '--json']).envelope.error.code, 'QOR_ROUTE_NOT_FOUND');
});

test('route models answers a model list for an address', (t) => {
  const dir = home(t);
  const models = (url, key = 'relay-key-1234') => run(dir, ['route', 'models', '--json', `--url=${url}`], { stdin: key });
  const list = ok(models('https://relay.example/v1'));
  assert.deepEqual(problems('route models', list), []);
  assert.ok(list.length >= 3);
  assert.deepEqual(ok(models('https://empty.example/v1')), []);
  assert.equal(models('https://gone.invalid').envelope.error.code, 'QOR_ROUTE_UNREACHABLE');
  assert.equal(models('https://relay.example', 'bad-key-1').envelope.error.code, 'QOR_ROUTE_AUTH');
  assert.equal(models('relay.example').envelope.error.code, 'QOR_ROUTE_INVALID');
  assert.equal(models('https://relay.example', '').envelope.error.code, 'QOR_ROUTE_INVALID');
});

test('route default sets the route of a launch agent only', (t) => {
  const dir = home(t);
  ok(run(dir, ['route', 'default', 'pi', 'qor', '--json']));
  assert.equal(overview(dir).agents.find((a) => a.id === 'pi').routeId, null);
  ok(run(dir, ['route', 'default', 'pi', 'lab-proxy', '--json']));
  assert.equal(overview(dir).agents.find((a) => a.id === 'pi').routeId, 'lab-proxy');
  assert.equal(run(dir, ['route', 'default', 'codex', 'qor', '--json']).envelope.error.code, 'QOR_ROUTE_NOT_LAUNCH');
  assert.equal(run(dir, ['route', 'default', 'pi', 'nope', '--json']).envelope.error.code, 'QOR_ROUTE_NOT_FOUND');
});
