// The popover in the real program, opened from a real tray host (trayer) under Xvfb: it hangs under
// the icon at the height its page asks for, closes on the next click and on focus loss, opens an
// agent's project through the stand-in tool, and its requests for the main window reach it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { repo, startDisplay, startApp, waitFor } from './harness.mjs';

const out = join(repo, 'out');

let display;
let trayHost;
let app;
let main;
let popover;
let env;

const windows = () => execFileSync('xwininfo', ['-root', '-tree'], { env }).toString().split('\n');
const xdotool = (...args) => execFileSync('xdotool', args.map(String), { env }).toString();

// The icon's window inside the tray host: width, height, x, y on the screen.
function icon() {
  for (const line of windows()) {
    const m = /"qor-desktop" "QOR"\)\s+(\d+)x(\d+)\+0\+0\s+\+(\d+)\+(\d+)/.exec(line);
    if (m && Number(m[1]) <= 48) return m.slice(1).map(Number);
  }
  return null;
}

// The popover's top-level window: id, width, height, x, y.
function popoverWindow() {
  for (const line of windows()) {
    const m = /^\s*(0x[0-9a-f]+) "[^"]*": \("qor-desktop" "QOR"\)\s+340x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)/.exec(line);
    if (m) return { id: m[1], width: 340, height: Number(m[2]), x: Number(m[5]), y: Number(m[6]) };
  }
  return null;
}

const visible = async () => (await popover.eval('document.visibilityState')) === 'visible';
const shownCount = async () => (await popover.seen('qor://popover-shown', 'popover')).length;

async function clickIcon() {
  const [w, h, x, y] = await waitFor('the tray icon', icon);
  // Past the double-click interval of the click before: a double click does nothing.
  await sleep(700);
  xdotool('mousemove', x + Math.floor(w / 2), y + Math.floor(h / 2), 'click', 1);
  return { w, h, x, y };
}

async function openFromTray() {
  const before = await shownCount();
  const place = await clickIcon();
  await waitFor('the popover shown', async () => (await shownCount()) > before);
  await waitFor('the popover visible', visible);
  return place;
}

async function closeFromTray() {
  await clickIcon();
  await waitFor('the popover hidden', async () => !(await visible()));
}

// Clicks the first element under `selector` whose text contains `text`, in the popover's page.
const click = (selector, text = '') =>
  popover.eval(`(() => {
    const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find(e => e.textContent.includes(${JSON.stringify(text)}) && !e.disabled);
    if (!el) return false;
    el.click();
    return true;
  })()`);

// The height the popover's page asks for, measured as it measures it.
const wanted = () =>
  popover.eval(`(() => {
    const panel = document.querySelector('.popover').getBoundingClientRect().height;
    const body = document.querySelector('.popover__body').clientHeight;
    const content = document.querySelector('.popover__content').getBoundingClientRect().height;
    return Math.ceil(panel - body + content);
  })()`);

function opened() {
  const file = join(app.home, 'devworld', 'opened.log');
  if (!existsSync(file)) return [];
  return readFileSync(file, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

before(async () => {
  display = await startDisplay();
  env = { ...process.env, DISPLAY: display.display };
  trayHost = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '24', '--SetDockType', 'true'], { env, stdio: 'ignore' });
  await sleep(500);
  app = await startApp({ display: display.display, env: { QOR_LANG: 'en' } });
  main = await app.page('main');
  await main.record('qor://navigate', 'main');
  popover = await app.page('popover', { ready: false });
  await popover.record('qor://popover-shown', 'popover');
});

after(async () => {
  await popover?.close().catch(() => {});
  await main?.close().catch(() => {});
  await app?.stop();
  trayHost?.kill();
  display?.stop();
});

test('a tray click opens the popover under the icon at the height its page asks for; the next click closes it', async () => {
  const { h, y } = await openFromTray();
  await waitFor('the popover rows', () => popover.eval("document.querySelectorAll('.popover__tools > li').length > 0"));
  // The window follows the page's request (kept within the host's 120–560) and hangs from the icon.
  const placed = await waitFor('the popover sized', async () => {
    const win = popoverWindow();
    const height = Math.min(560, Math.max(120, await wanted()));
    return win && win.height === height ? win : null;
  });
  assert.equal(placed.y, y + h);
  assert.equal(placed.x, 1440 - 340);
  const sizes = app.log().filter((line) => line.what === 'window.popover.size');
  assert.ok(sizes.every((line) => line.result === 'ok'), JSON.stringify(sizes));
  // For a person to look at: the popover as the program draws it.
  mkdirSync(out, { recursive: true });
  const { data } = await popover.client.Page.captureScreenshot({ format: 'png' });
  writeFileSync(join(out, 'popover-e2e.png'), Buffer.from(data, 'base64'));
  await closeFromTray();
});

test('the popover opens an agent in its latest project through the tool', async () => {
  await openFromTray();
  const row = await popover.eval(`(() => {
    const main = [...document.querySelectorAll('.popover__tools .popover__main')].find(e => e.textContent.includes('Claude Code'));
    return main ? main.querySelector('.nav-row__detail').textContent : null;
  })()`);
  assert.ok(row, 'Claude Code has a row');
  assert.ok(await click('.popover__tools .popover__main', 'Claude Code'));
  const entry = await waitFor('the open recorded by the tool', () => opened().find((line) => line.what === 'open' && line.agent === 'claude-code'));
  assert.equal(entry.surface, 'cli');
  assert.equal(JSON.stringify(entry).includes(row), true, `opened in ${row}: ${JSON.stringify(entry)}`);
  // The step returns to idle: no failure is shown.
  await waitFor('the row idle again', async () => !(await popover.eval("document.body.textContent.includes('Opening…')")));
  assert.equal(await popover.eval("document.querySelectorAll('.popover__failure').length"), 0);
});

test('requests for the main window reach it: settings, and an agent that needs attention', async () => {
  if (!(await visible())) await openFromTray();
  const before = (await main.seen('qor://navigate', 'main')).length;
  assert.ok(await click('.popover__footer button[aria-label="Settings"]'));
  await waitFor('settings in the main window', () => main.eval("!!document.querySelector('.rail--settings')"));
  if (!(await visible())) await openFromTray();
  assert.ok(await click('.popover__attention .nav-row', 'Codex'));
  await waitFor('the Codex page in the main window', () => main.eval("document.querySelector('.pane__name')?.textContent === 'Codex'"));
  const seen = (await main.seen('qor://navigate', 'main')).slice(before).map((event) => event.p);
  assert.deepEqual(seen, [{ view: 'settings' }, { view: 'agent', agent: 'codex' }]);
  const shows = app.log().filter((line) => line.what === 'window.main.show' || line.what === 'window.main.reveal');
  assert.ok(shows.every((line) => line.result === 'ok'));
});

test('the popover hides when it loses the focus', async () => {
  if (!(await visible())) await openFromTray();
  const win = await waitFor('the popover window', popoverWindow);
  const mainWindow = windows()
    .map((line) => /^\s*(0x[0-9a-f]+) "[^"]*": \("qor-desktop" "QOR"\)\s+1040x/.exec(line))
    .find(Boolean);
  assert.ok(mainWindow, 'the main window is mapped');
  assert.notEqual(mainWindow[1], win.id);
  xdotool('windowfocus', '--sync', mainWindow[1]);
  await waitFor('the popover hidden', async () => !(await visible()));
});
