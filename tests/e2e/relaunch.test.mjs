// The relaunch facility really restarts the program, and a second launch re-opens the running one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { startDisplay, startApp, waitFor, program, programsWithHome } from './harness.mjs';

let display;
let app;

before(async () => {
  display = await startDisplay();
  app = await startApp({ display: display.display });
});

after(async () => {
  for (const pid of programsWithHome(app.home)) {
    try { process.kill(pid, 'SIGTERM'); } catch {}
  }
  await app?.stop();
  display?.stop();
});

test('relaunch starts a new program and ends the old one', async () => {
  const say = (m) => process.env.QOR_E2E_VERBOSE && console.error('##', m);
  const main = await app.page('main');
  const oldPid = app.child.pid;
  // The program may end before its answer arrives: do not wait for it.
  main.client.Runtime.evaluate({ expression: "window.__QOR_BRIDGE__.invoke('fx:process.relaunch', {})" }).catch(() => {});
  say('relaunch asked');
  const { code } = await app.exited;
  say('old exited');
  assert.equal(code, 0);
  main.close().catch(() => {});
  const pid = await waitFor('the new program', () => programsWithHome(app.home).find((p) => p !== oldPid), { timeout: 20000 });
  // It inherited our error stream: its start-up writes a second round of lines.
  await waitFor('the new program started', () => app.log().filter((l) => l.what === 'watch.start').length === 2, { timeout: 20000 });
  say('new started');
  process.kill(pid, 'SIGTERM');
  await waitFor('the new program to end', () => !programsWithHome(app.home).includes(pid), { timeout: 20000 });
});

test('a second launch asks the running program to re-open and exits', async () => {
  const second = await startApp({ display: display.display, home: app.home });
  const main = await second.page('main', { ready: false });
  await sleep(500);
  const { spawnSync } = await import('node:child_process');
  const r = spawnSync(program, [], {
    env: { ...process.env, DISPLAY: display.display, QOR_HOME: app.home, XDG_RUNTIME_DIR: second.dir },
    timeout: 20000,
  });
  assert.equal(r.status, 0);
  assert.equal(programsWithHome(app.home).length, 1);
  main.client.Runtime.evaluate({ expression: "window.__QOR_BRIDGE__.invoke('quit', {})" }).catch(() => {});
  await second.exited;
  main.close().catch(() => {});
  await second.stop();
});
