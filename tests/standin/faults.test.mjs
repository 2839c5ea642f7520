import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { bin, home, ok, run, start } from './helpers.mjs';

const withFault = (dir, spec, args = ['desktop', 'overview'], extra = {}) => run(dir, args, { env: { QOR_DEV_FAULT: spec, ...extra } });

test('error envelopes with a given code, with or without a hint', async (t) => {
  const dir = home(t);
  const cases = [
    { spec: 'overview:error:QOR_RATE_LIMITED', code: 'QOR_RATE_LIMITED', hint: true, exit: 1 },
    { spec: 'overview:error-nohint:QOR_KEY_INVALID', code: 'QOR_KEY_INVALID', hint: false, exit: 1 },
    {
      spec: JSON.stringify([{ target: 'overview', kind: 'error', code: 'QOR_INSTALL_NO_NPM', message: 'custom ✓', hint: 'do this', exit: 4 }]),
      code: 'QOR_INSTALL_NO_NPM', hint: 'do this', message: 'custom ✓', exit: 4,
    },
    { spec: JSON.stringify({ target: '*', kind: 'error', code: 'QOR_X', hint: null }), code: 'QOR_X', hint: false, exit: 1 },
  ];
  for (const c of cases) {
    await t.test(c.spec, () => {
      const r = withFault(dir, c.spec);
      assert.equal(r.lines.length, 1);
      assert.equal(r.envelope.protocol, 11);
      assert.equal(r.envelope.ok, false);
      assert.equal(r.envelope.error.code, c.code);
      if (c.hint === false) assert.ok(!('hint' in r.envelope.error));
      else if (typeof c.hint === 'string') assert.equal(r.envelope.error.hint, c.hint);
      else assert.equal(typeof r.envelope.error.hint, 'string');
      if (c.message) assert.equal(r.envelope.error.message, c.message);
      assert.equal(r.code, c.exit);
    });
  }
});

test('endings that are not a usable envelope', async (t) => {
  const dir = home(t);
  const cases = [
    { spec: 'overview:garbage', exit: 0, check: (r) => assert.equal(r.envelope, undefined) },
    { spec: 'overview:garbage:3', exit: 3, check: (r) => assert.equal(r.envelope, undefined) },
    { spec: 'overview:protocol10', exit: 0, check: (r) => assert.equal(r.envelope.protocol, 10) },
    { spec: 'overview:exit:5', exit: 5, check: (r) => assert.equal(r.stdout, '') },
  ];
  for (const c of cases) {
    await t.test(c.spec, () => {
      const r = withFault(dir, c.spec);
      assert.equal(r.code, c.exit);
      c.check(r);
    });
  }
});

test('standard error: long, or not UTF-8; the answer still follows', (t) => {
  const dir = home(t);
  const long = withFault(dir, 'overview:stderr-long:6000');
  assert.ok(long.stderr.length >= 6000);
  assert.match(long.stderr, /END-OF-STDERR\n$/);
  ok(long);
  const raw = spawnSync(bin, ['desktop', 'overview'], { env: { ...process.env, QOR_HOME: dir, QOR_DEV_FAULT: 'overview:stderr-invalid;overview:stdout-invalid' } });
  assert.ok(raw.stderr.includes(Buffer.from([0xff, 0xfe])));
  assert.ok(raw.stdout.includes(Buffer.from([0xff, 0xfe])));
  const lines = raw.stdout.toString('utf8').trim().split('\n');
  assert.equal(JSON.parse(lines.at(-1)).ok, true);
});

test('sleep delays, stall goes silent, lines stream at a rate', async (t) => {
  const dir = home(t);
  run(dir, ['desktop', 'overview']);
  let t0 = Date.now();
  ok(withFault(dir, 'overview:sleep:600'));
  assert.ok(Date.now() - t0 >= 600);

  const stalled = start(dir, ['desktop', 'install', 'gemini'], { env: { QOR_DEV_FAULT: 'install:stall:2' } });
  await new Promise((res) => setTimeout(res, 900));
  const seen = stalled.output().trim().split('\n');
  assert.equal(seen.length, 2);
  assert.deepEqual(JSON.parse(seen[0]).data, { type: 'alive' });
  stalled.child.kill('SIGKILL');
  await stalled.done;

  t0 = Date.now();
  const r = withFault(dir, 'install:lines:50:20', ['desktop', 'install', 'gemini']);
  assert.ok(Date.now() - t0 >= 350, 'twenty lines at fifty a second take about 400 ms');
  assert.equal(r.progress.filter((e) => e.type === 'alive').length, 20);
  assert.equal(ok(r).ok, true);
});

test('death by a signal leaves no status and no envelope', async (t) => {
  const dir = home(t);
  for (const [spec, signal] of [['overview:signal', 'SIGKILL'], ['overview:signal:SEGV', 'SIGSEGV'], ['overview:signal:TERM', 'SIGTERM']]) {
    await t.test(spec, () => {
      const r = withFault(dir, spec);
      assert.equal(r.code, null);
      assert.equal(r.signal, signal);
      assert.equal(r.envelope, undefined);
    });
  }
});

test('a grandchild keeps standard output open after the tool exits', async (t) => {
  const dir = home(t);
  run(dir, ['desktop', 'overview']);
  const child = spawn(bin, ['desktop', 'overview'], { env: { ...process.env, QOR_HOME: dir, QOR_DEV_FAULT: 'overview:grandchild:1200' } });
  const t0 = Date.now();
  const exited = new Promise((res) => child.on('exit', () => res(Date.now() - t0)));
  const closed = new Promise((res) => child.stdout.on('close', () => res(Date.now() - t0)));
  child.stdout.resume();
  const [e, c] = await Promise.all([exited, closed]);
  assert.ok(e < 800, `the tool itself ends quickly (${e} ms)`);
  assert.ok(c >= 1150, `its output stays open for the grandchild (${c} ms)`);
});

test('megabytes of output before the answer', (t) => {
  const r = withFault(home(t), 'overview:flood:3');
  assert.ok(r.stdout.length >= 3 * 1024 * 1024);
  assert.equal(ok(r).version, '1.8.0');
});

test('a fault applies only to its target, or to every run with *', (t) => {
  const dir = home(t);
  ok(withFault(dir, 'overview:error:QOR_X', ['desktop', 'models']));
  assert.equal(withFault(dir, 'route-add:error:QOR_Y', ['route', 'add', 'chat', '--json', '--name=a', '--url=https://a.example', '--model=m']).envelope.error.code, 'QOR_Y');
  assert.equal(withFault(dir, '*:error:QOR_Z', ['desktop', 'models']).envelope.error.code, 'QOR_Z');
  assert.equal(withFault(dir, 'version:exit:9', ['--version']).code, 9);
  assert.equal(withFault(dir, 'version:garbage', ['--version']).lines[0], 'qor version unknown');
});

test('a malformed fault switch is a clear error', (t) => {
  const r = withFault(home(t), 'overview:explode');
  assert.equal(r.envelope.error.code, 'QOR_USAGE');
  assert.match(r.envelope.error.message, /QOR_DEV_FAULT/);
});

test('faults.json switches faults for a running program, counted down by times', (t) => {
  const dir = home(t);
  ok(run(dir, ['dev', 'fault', JSON.stringify([{ target: 'overview', kind: 'error', code: 'QOR_ONCE', times: 2 }])]));
  assert.equal(run(dir, ['desktop', 'overview']).envelope.error.code, 'QOR_ONCE');
  assert.equal(run(dir, ['desktop', 'overview']).envelope.error.code, 'QOR_ONCE');
  ok(run(dir, ['desktop', 'overview']));
  ok(run(dir, ['dev', 'fault', 'doctor:exit:3']));
  assert.equal(run(dir, ['desktop', 'doctor']).code, 3);
  ok(run(dir, ['dev', 'fault', '--clear']));
  ok(run(dir, ['desktop', 'doctor']));
});
