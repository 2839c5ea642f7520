// The tray icon in a real tray host (trayer) under Xvfb: left clicks toggle the popover under the
// icon, a right click opens the tray menu without touching the popover, and its Quit item ends the program.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { startDisplay, startApp, waitFor } from './harness.mjs';

let display;
let trayHost;
let app;
let popover;
let env;

const windows = () => execFileSync('xwininfo', ['-root', '-tree'], { env }).toString().split('\n');
const xdotool = (...args) => execFileSync('xdotool', args.map(String), { env });

// The icon windows inside the tray host: size and position on the screen of each.
function icons() {
  const found = [];
  for (const line of windows()) {
    const m = /"qor-desktop" "QOR"\)\s+(\d+)x(\d+)\+0\+0\s+\+(\d+)\+(\d+)/.exec(line);
    if (m && Number(m[1]) <= 48) found.push(m.slice(1).map(Number));
  }
  return found;
}

const icon = () => icons()[0] ?? null;

before(async () => {
  display = await startDisplay();
  env = { ...process.env, DISPLAY: display.display };
  trayHost = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '24', '--SetDockType', 'true'], { env, stdio: 'ignore' });
  await sleep(500);
  app = await startApp({ display: display.display, env: { QOR_LANG: 'en' } });
  popover = await app.page('popover', { ready: false });
  await popover.record('qor://popover-shown', 'popover');
});

after(async () => {
  await popover?.close().catch(() => {});
  await app?.stop();
  trayHost?.kill();
  display?.stop();
});

test('one icon once start-up is over, whichever way the tray got built', async () => {
  await waitFor('the tray icon', icon);
  // Past the latest moment the tray may be built, whether or not the page reported its load first.
  await sleep(3500);
  assert.equal(icons().length, 1);
});

test('a left click opens the popover under the icon, the next closes it', async () => {
  const [w, h, x, y] = await waitFor('the tray icon', icon);
  xdotool('mousemove', x + w / 2, y + h / 2, 'click', 1);
  await waitFor('the popover shown', async () => (await popover.seen('qor://popover-shown', 'popover')).length === 1);
  assert.equal((await popover.seen('qor://popover-shown', 'popover'))[0].p, true);
  await waitFor('the popover visible', async () => (await popover.eval('document.visibilityState')) === 'visible');
  // Hanging from the icon's bottom edge, flush with the screen's right edge (1440 wide).
  const placed = windows().find((l) => /"qor-desktop" "QOR"\)\s+340x\d+/.test(l));
  assert.match(placed, new RegExp(`\\+${1440 - 340}\\+${y + h}\\s*$`));
  // Past the double-click interval: a double click does nothing.
  await sleep(700);
  xdotool('click', 1);
  await waitFor('the popover hidden', async () => (await popover.eval('document.visibilityState')) === 'hidden');
});

test('a right click opens the tray menu and leaves the popover alone; Quit QOR ends the program', async () => {
  await sleep(400);
  xdotool('click', 3);
  await waitFor('the tray menu', () => windows().some((l) => /"qor-desktop" "QOR"\)\s+\d+x\d+/.test(l) && !/340x|1040x|22x22/.test(l)));
  assert.equal(await popover.eval('document.visibilityState'), 'hidden');
  assert.equal((await popover.seen('qor://popover-shown', 'popover')).length, 1);
  // Open QOR, separator, Quit QOR.
  xdotool('key', 'Down', 'Down', 'Return');
  const { code, signal } = await app.exited;
  assert.deepEqual({ code, signal }, { code: 0, signal: null }, app.lines.slice(-8).join('\n'));
  const quits = app.log().filter((l) => l.what === 'app.quit');
  assert.equal(quits.length, 1);
  assert.deepEqual(quits[0].detail, { from: 'tray' });
});
