// The diagnostics and speed-test states the desktop pages draw, as the stand-in reaches them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { agent, home, ok, problems, run } from './helpers.mjs';

const problemCount = (report) => report.checks.filter((c) => c.status !== 'ok').length;
const checkOf = (report, id) => report.checks.find((c) => c.agent === id);

test('the demo doctor offers fixes with and without a restart, each check saying what it saw', (t) => {
  const dir = home(t);
  const report = ok(run(dir, ['desktop', 'doctor']));
  assert.deepEqual(problems('desktop doctor', report), []);
  const cases = [
    // agent, status, connection, outdated reason, restart required
    ['codex', 'warn', 'outdated', 'models', false],
    ['marlin', 'warn', 'outdated', 'login', true],
    ['grok', 'fail', 'broken-helper', null, false],
    ['hermes', 'fail', 'overridden', null, false],
  ];
  for (const [id, status, connection, outdated, restart] of cases) {
    const check = checkOf(report, id);
    assert.ok(check, id);
    assert.equal(check.status, status, id);
    assert.deepEqual(check.setup, { connection, outdated }, id);
    assert.equal(agent(dir, id).restartRequired, restart, id);
  }
  // An ok agent check names its agent but offers nothing to fix.
  assert.equal(checkOf(report, 'claude-code').status, 'ok');
});

test('repairing a broken agent removes its problem from the next report', (t) => {
  const dir = home(t);
  const before = ok(run(dir, ['desktop', 'doctor']));
  ok(run(dir, ['desktop', 'connect', 'grok']));
  const after = ok(run(dir, ['desktop', 'doctor']));
  assert.equal(checkOf(after, 'grok').status, 'ok');
  assert.equal(problemCount(after), problemCount(before) - 1);
});

test('the speed-trouble default set meets every failure the models page labels', (t) => {
  const report = ok(run(home(t, 'speed-trouble'), ['desktop', 'speedtest']));
  assert.deepEqual(problems('desktop speedtest', report), []);
  const seen = Object.fromEntries(report.results.map((r) => [r.model, r.ok ? 'measured' : `${r.error.code}:${r.error.status ?? '-'}`]));
  assert.deepEqual(seen, {
    'claude-sonnet-4-5': 'measured',
    'gemini-2.5-pro': 'QOR_RATE_LIMITED:429',
    'kimi-k2': 'QOR_PROVIDER_BUSY:429',
    'deepseek-reasoner': 'QOR_SPEEDTEST_TIMEOUT:-',
    'text-embedding-3-small': 'QOR_SPEEDTEST_UNSUPPORTED:400',
    'glm-4.6': 'QOR_UPSTREAM:502',
  });
  // A model named on the command line is tested alone, whatever the scenario's default set.
  const one = ok(run(home(t, 'speed-trouble'), ['desktop', 'speedtest', 'kimi-k2']));
  assert.deepEqual(one.results.map((r) => r.model), ['kimi-k2']);
});

test('a failing doctor run is a clear error envelope', (t) => {
  const r = run(home(t), ['desktop', 'doctor'], { env: { QOR_DEV_FAULT: 'doctor:error:QOR_GATEWAY_UNREACHABLE' } });
  assert.equal(r.envelope.ok, false);
  assert.equal(r.envelope.error.code, 'QOR_GATEWAY_UNREACHABLE');
});
