import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { agent, home, ok, problems, run, start } from './helpers.mjs';

const types = (r) => r.progress.map((e) => e.type);

function checkEvents(r) {
  for (const e of r.progress) assert.deepEqual(problems('desktop install', e, { progress: true }), [], JSON.stringify(e));
}

test('a command-line install streams started, output and finished, then installs', (t) => {
  const dir = home(t);
  const r = run(dir, ['desktop', 'install', 'gemini']);
  checkEvents(r);
  const seq = types(r);
  assert.equal(seq[0], 'started');
  assert.equal(seq.at(-1), 'finished');
  assert.ok(seq.filter((x) => x === 'output').length >= 3);
  assert.match(r.progress[0].command, /install/);
  assert.deepEqual(r.progress.at(-1), { type: 'finished', ok: true, exitCode: 0 });
  assert.deepEqual(ok(r), { ok: true, exitCode: 0, handoff: null });
  const a = agent(dir, 'gemini');
  assert.equal(a.connection, 'available');
  assert.equal(a.cliVersion, '0.9.0');
});

test('an installer that fails answers ok false with its exit code', (t) => {
  const r = run(home(t), ['desktop', 'install', 'gemini'], { env: { QOR_DEV_INSTALL_EXIT: '7' } });
  assert.deepEqual(ok(r), { ok: false, exitCode: 7, handoff: null });
  assert.deepEqual(r.progress.at(-1), { type: 'finished', ok: false, exitCode: 7 });
});

test('without Node.js a command-line install asks for it before anything runs', async (t) => {
  for (const [why, env, scenario] of [['the switch', { QOR_DEV_NO_NODE: '1' }], ['no node on PATH', { PATH: '/nonexistent' }], ['the scenario', {}, 'no-node']]) {
    await t.test(why, (t) => {
      const dir = home(t, scenario);
      const r = run(dir, ['desktop', 'install', 'gemini'], { env });
      assert.equal(r.envelope.error.code, 'QOR_INSTALL_NO_NPM');
      assert.equal(r.lines.length, 1);
      assert.equal(agent(dir, 'gemini').installed, false);
    });
  }
  const dir = home(t);
  assert.equal(ok(run(dir, ['desktop', 'install', 'lumen'], { env: { QOR_DEV_NO_NODE: '1' } })).ok, true, 'not every installer needs npm');
});

test('a handed-off download reports stages and progress, and the app install ends revealed', (t) => {
  const dir = home(t, 'clean');
  ok(run(dir, ['desktop', 'uninstall', 'claude-desktop']));
  const r = run(dir, ['desktop', 'install', 'claude-desktop']);
  checkEvents(r);
  const stages = r.progress.filter((e) => e.type === 'stage').map((e) => e.stage);
  assert.deepEqual(stages, ['download', 'check', 'unpack', 'verify', 'reveal']);
  const progress = r.progress.filter((e) => e.type === 'progress');
  assert.ok(progress.length > 5);
  assert.equal(progress[0].received, 0);
  assert.equal(progress.at(-1).received, progress.at(-1).total);
  for (let i = 1; i < progress.length; i++) assert.ok(progress[i].received >= progress[i - 1].received && progress[i].at >= progress[i - 1].at);
  assert.deepEqual(ok(r), { ok: true, exitCode: 0, handoff: 'app' });
  const a = agent(dir, 'claude-desktop');
  assert.equal(a.installed, true);
  assert.ok(existsSync(a.appPath));
});

test('handoffs: an installer for a dmg, a page for a download page', (t) => {
  const dir = home(t);
  assert.equal(ok(run(dir, ['desktop', 'install', 'codex', '--surface=app'])).handoff, 'installer');
  assert.equal(agent(dir, 'codex').installs.find((i) => i.surface === 'app').installed, true);
  const page = run(dir, ['desktop', 'install', 'workbuddy']);
  assert.deepEqual(ok(page), { ok: true, exitCode: null, handoff: 'page' });
  const opened = readFileSync(join(dir, 'devworld/opened.log'), 'utf8');
  assert.match(opened, /workbuddy\.example\/download/);
  assert.equal(run(dir, ['desktop', 'install', 'marlin', '--surface=cli']).envelope.error.code, 'QOR_INSTALL_UNAVAILABLE');
  assert.equal(run(dir, ['desktop', 'install', 'deepseek']).envelope.error.code, 'QOR_UNSUPPORTED');
  assert.equal(run(dir, ['desktop', 'install', 'qwen']).envelope.error.code, 'QOR_CONFIG_UNREADABLE');
});

test('a download that breaks off keeps its partial file and resumes from it', (t) => {
  const dir = home(t);
  const part = join(dir, 'devworld/downloads/codex-app.part');
  const first = run(dir, ['desktop', 'install', 'codex', '--surface=app'], { env: { QOR_DEV_DOWNLOAD_BREAK: '0.3,0.6' } });
  assert.equal(first.envelope.error.code, 'QOR_INSTALL_DOWNLOAD_FAILED');
  const total = first.progress.find((e) => e.type === 'progress').total;
  const kept = statSync(part).size;
  assert.equal(kept, first.progress.filter((e) => e.type === 'progress').at(-1).received);
  assert.ok(Math.abs(kept - 0.3 * total) < 16, 'broke off at the first break point');

  const second = run(dir, ['desktop', 'install', 'codex', '--surface=app'], { env: { QOR_DEV_DOWNLOAD_BREAK: '0.3,0.6' } });
  assert.equal(second.envelope.error.code, 'QOR_INSTALL_DOWNLOAD_FAILED');
  const resumed = second.progress.filter((e) => e.type === 'progress');
  assert.equal(resumed[0].received, kept, 'the next attempt starts from the partial file');
  assert.ok(statSync(part).size > kept);

  const third = run(dir, ['desktop', 'install', 'codex', '--surface=app'], { env: { QOR_DEV_DOWNLOAD_BREAK: '0.3,0.6' } });
  assert.equal(ok(third).ok, true);
  assert.ok(!existsSync(part), 'a finished download leaves no partial file');
});

test('the pace follows QOR_DEV_DELAY_SCALE and progress lines arrive while the run goes on', async (t) => {
  const dir = home(t);
  const slow = start(dir, ['desktop', 'install', 'gemini'], { env: { QOR_DEV_DELAY_SCALE: '1' } });
  // Waits for the first progress line instead of a fixed time, so a loaded machine cannot fail it.
  for (let waited = 0; !/"type":"started"/.test(slow.output()); waited += 20) {
    assert.ok(waited < 60000, 'no progress line while the install runs');
    await new Promise((res) => setTimeout(res, 20));
  }
  assert.doesNotMatch(slow.output(), /"type":"finished"/, 'progress is flushed before the run ends');
  assert.equal(slow.child.exitCode, null, 'the run goes on after its first progress line');
  slow.child.kill('SIGKILL');
  await slow.done;
  ok(run(dir, ['desktop', 'install', 'gemini'], { env: { QOR_DEV_DELAY_SCALE: '0.01' } }));
});

test('uninstalling the last surface disconnects first; settings removals hand off', async (t) => {
  await t.test('command removal', (t) => {
    const dir = home(t);
    const file = agent(dir, 'claude-code').configFile;
    const r = run(dir, ['desktop', 'uninstall', 'claude-code']);
    checkEvents(r);
    assert.deepEqual(problems('desktop uninstall', ok(r)), []);
    assert.deepEqual(ok(r), { ok: true, exitCode: 0, disconnected: true, handoff: null });
    assert.equal(agent(dir, 'claude-code').connection, 'absent');
    assert.doesNotMatch(readFileSync(file, 'utf8'), /qorai/);
  });
  await t.test('settings removal', (t) => {
    const dir = home(t);
    const r = run(dir, ['desktop', 'uninstall', 'marlin']);
    assert.deepEqual(ok(r), { ok: true, exitCode: null, disconnected: true, handoff: 'settings' });
  });
  await t.test('trash removal of one of two surfaces keeps the connection', (t) => {
    const dir = home(t);
    ok(run(dir, ['desktop', 'install', 'codex', '--surface=app']));
    const r = run(dir, ['desktop', 'uninstall', 'codex', '--surface=app']);
    assert.deepEqual(ok(r), { ok: true, exitCode: 0, disconnected: false, handoff: null });
    assert.match(r.progress[0].command, /Trash/);
    assert.equal(agent(dir, 'codex').connection, 'outdated');
  });
  await t.test('an overridden agent is not disconnected', (t) => {
    const dir = home(t);
    assert.equal(ok(run(dir, ['desktop', 'uninstall', 'hermes'])).disconnected, false);
  });
  await t.test('a refused removal reports its output and exit code', (t) => {
    const dir = home(t);
    const r = run(dir, ['desktop', 'uninstall', 'copilot']);
    assert.deepEqual(ok(r), { ok: false, exitCode: 243, disconnected: true, handoff: null });
    assert.ok(r.progress.some((e) => e.type === 'output' && /\bEACCES\b/.test(e.line)));
    assert.equal(agent(dir, 'copilot').installed, true);
  });
  await t.test('no removal way', (t) => {
    assert.equal(run(home(t), ['desktop', 'uninstall', 'kilo']).envelope.error.code, 'QOR_UNINSTALL_UNAVAILABLE');
  });
});

test('preparing fetches a stuck code package', (t) => {
  const dir = home(t);
  assert.equal(agent(dir, 'claude-desktop').bundledCode.state, 'stuck');
  const r = run(dir, ['desktop', 'prepare', 'claude-desktop']);
  checkEvents(r);
  assert.ok(types(r).includes('progress'));
  assert.equal(ok(r).ok, true);
  assert.equal(agent(dir, 'claude-desktop').bundledCode.state, 'ready');
  assert.equal(run(dir, ['desktop', 'prepare', 'codex']).envelope.error.code, 'QOR_NOTHING_TO_PREPARE');
});
