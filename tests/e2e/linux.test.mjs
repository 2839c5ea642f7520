// The program on a Linux desktop under Xvfb: the page is told it runs on Linux and reads Linux
// texts in both languages, Ctrl shortcuts reach the page and the host's menu commands, copies land
// in the X clipboard, and reveal asks the file manager on the session bus to select the file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { repo, startDisplay, startApp, waitFor } from './harness.mjs';

const fakeFileManager = join(repo, 'build', 'tests', 'fake_file_manager');

let display;
let dir;
let bus;
let fileManager;
let app;
let main;
let env;

const xenv = () => ({ ...process.env, DISPLAY: display.display });
const xdotool = (...args) => execFileSync('xdotool', args.map(String), { env: xenv() }).toString().trim();
const clipboard = () => execFileSync('xclip', ['-o', '-selection', 'clipboard'], { env: xenv(), timeout: 10000 }).toString();
const lines = (file) => (existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []);

// Clicks the first enabled element under `selector` whose text or label contains `text`.
const click = (selector, text) => main.eval(`(() => {
  const el = [...document.querySelectorAll(${JSON.stringify(selector)})]
    .find(e => (e.textContent.includes(${JSON.stringify(text)}) || (e.getAttribute('aria-label') ?? '').includes(${JSON.stringify(text)})) && !e.disabled);
  if (!el) return false;
  el.click();
  return true;
})()`);

// Input goes through the X server, so it meets the host's shortcuts before the page, as a user's would.
async function focusMain() {
  // The program's own reveal gives the web view the keyboard focus, as the window manager would.
  await main.invoke('show_main', {});
  const id = await waitFor('the main window on screen', () => {
    try {
      return xdotool('search', '--onlyvisible', '--name', '^QOR$').split('\n')[0];
    } catch {
      return null;
    }
  });
  xdotool('windowfocus', '--sync', id);
  const focused = await waitFor('the page focused', () => main.eval('document.hasFocus()'), { timeout: 5000 }).catch(() => false);
  if (!focused) {
    // Without a window manager a window shown again is not activated: click into it, as a user
    // would, on the empty lower part of the rail.
    const at = Object.fromEntries(xdotool('getwindowgeometry', '--shell', id).split('\n').map((l) => l.split('=')));
    xdotool('mousemove', Number(at.X) + 110, Number(at.Y) + Number(at.HEIGHT) - 200, 'click', 1);
    await waitFor('the page focused', () => main.eval('document.hasFocus()'));
  }
  return id;
}

async function keys(combo) {
  await focusMain();
  xdotool('key', '--clearmodifiers', combo);
}

async function startBus() {
  const address = `unix:path=${join(dir, 'bus')}`;
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', `--address=${address}`, '--print-address=1'], { stdio: ['ignore', 'pipe', 'inherit'] });
  let printed = '';
  daemon.stdout.on('data', (c) => { printed += c; });
  await waitFor('the session bus', () => printed.includes('unix:'));
  return { address, stop: () => daemon.kill('SIGTERM') };
}

async function startFileManager(record) {
  const child = spawn(fakeFileManager, [record], { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address }, stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (c) => { out += c; });
  const exited = new Promise((res) => child.on('exit', res));
  await waitFor('the file manager on the bus', () => out.includes('ready'));
  return { stop: async () => { child.kill('SIGTERM'); await exited; } };
}

async function overviewAgents() {
  const r = await main.invoke('qor', { args: ['desktop', 'overview'] });
  assert.equal(r.ok, true, JSON.stringify(r.value));
  const last = r.value.stdout.trim().split('\n').pop();
  return JSON.parse(last).data.agents;
}

async function openAgent(name) {
  await waitFor(`${name} in the rail`, () => click('.nav-row', name));
  await waitFor(`the ${name} page`, async () => (await main.eval("document.querySelector('.detail h1, .detail')?.textContent ?? ''")).includes(name));
}

const MORE = '.detail button[aria-haspopup][aria-label^="More actions"], .detail button[aria-haspopup][aria-label^="更多操作"]';

async function chooseMore(text) {
  await waitFor('the more menu', () => click(MORE, ''));
  return waitFor(`the ${text} item`, () => click('[role="menuitem"]', text));
}

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'qor-linux-'));
  display = await startDisplay();
  bus = await startBus();
  // Where the file manager cannot select, the program opens the folder with the desktop's opener.
  const bin = join(dir, 'bin');
  execFileSync('mkdir', ['-p', bin]);
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> ${JSON.stringify(join(dir, 'opened'))}\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  env = {
    QOR_LANG: 'en',
    QOR_DEV_DELAY_SCALE: '0',
    DBUS_SESSION_BUS_ADDRESS: bus.address,
    PATH: `${bin}:${process.env.PATH}`,
    XDG_CURRENT_DESKTOP: 'X-Generic',
  };
  app = await startApp({ display: display.display, env });
  main = await app.page('main');
});

after(async () => {
  await main?.close().catch(() => {});
  await app?.stop();
  await fileManager?.stop();
  bus?.stop();
  display?.stop();
  rmSync(dir, { recursive: true, force: true });
});

test('the page is told it runs on Linux and draws without the macOS title-bar inset', async () => {
  assert.equal(await main.eval('window.__QOR_BRIDGE__.platform'), 'linux');
  assert.equal(await main.eval('document.documentElement.dataset.platform'), 'linux');
  assert.equal(await main.eval("getComputedStyle(document.documentElement).getPropertyValue('--titlebar-inset').trim()"), '0px');
  assert.match(await main.eval("document.querySelector('.rail__toggle').getAttribute('aria-label')"), /Ctrl\+\\$/);
});

test('Ctrl+\\ collapses the rail and expands it again', async () => {
  const collapsed = () => main.eval("document.querySelector('.rail').classList.contains('rail--collapsed')");
  const before = await collapsed();
  await keys('ctrl+backslash');
  await waitFor('the rail toggled', async () => (await collapsed()) !== before);
  await keys('ctrl+backslash');
  await waitFor('the rail back', async () => (await collapsed()) === before);
});

test('copies land in the X clipboard: the diagnostics report and a path', async () => {
  await focusMain();
  await waitFor('the Diagnostics row', () => click('.rail .nav-row', 'Diagnostics'));
  await waitFor('the checks', async () => (await main.eval("document.querySelectorAll('.doctor__check').length")) > 0, { timeout: 30000 });
  await waitFor('the copy button', () => click('.pane__actions button', 'Copy report'));
  await waitFor('the report in the clipboard', () => clipboard().startsWith('QOR diagnostics report\n'));

  const path = join(app.home, 'app', 'qor');
  const copied = await main.invoke('fx:clipboard.write_text', { text: path });
  assert.deepEqual(copied, { ok: true, value: null });
  await waitFor('the path in the clipboard', () => clipboard() === path);
  assert.match((await main.invoke('fx:clipboard.write_text', { text: 7 })).value, /expected a string/);
});

test('reveal selects the file through the file manager on the session bus; a missing file shows the error', async () => {
  const record = join(dir, 'file-manager.jsonl');
  fileManager = await startFileManager(record);
  const agents = await overviewAgents();
  const present = agents.find((a) => a.configFile && existsSync(a.configFile));
  const missing = agents.find((a) => a.configFile && !existsSync(a.configFile));
  assert.ok(present && missing, 'the demo world has an agent with its config file and one without');

  await openAgent(present.name);
  await chooseMore('Show config in file manager');
  await waitFor('ShowItems called', () => lines(record).length === 1);
  assert.deepEqual(lines(record), [{ method: 'ShowItems', uris: [pathToFileURL(present.configFile).href], startupId: '' }]);

  await openAgent(missing.name);
  await chooseMore('Show config in file manager');
  await waitFor('the reveal-failed toast', async () => (await main.eval("[...document.querySelectorAll('.toast__message')].map(t => t.textContent).join('|')")).includes('Could not show this file in the file manager'));
  assert.equal(lines(record).length, 1, 'a missing file reached the file manager');
  assert.match((await main.invoke('fx:opener.reveal', { path: missing.configFile })).value, /^no such file: /);

  // Without a file manager on the bus the folder opens instead.
  await fileManager.stop();
  fileManager = null;
  const revealed = await main.invoke('fx:opener.reveal', { path: present.configFile });
  assert.deepEqual(revealed, { ok: true, value: null });
  const folder = pathToFileURL(join(present.configFile, '..')).href;
  await waitFor('the folder opened', () => existsSync(join(dir, 'opened')) && readFileSync(join(dir, 'opened'), 'utf8').includes(folder));
});

test('the Linux texts in Chinese', async () => {
  await main.eval("localStorage.setItem('qor.language', 'zh'); location.reload(); true");
  await waitFor('the page again', () => main.eval("document.documentElement.lang === 'zh' && document.body.dataset.ready === 'true'"), { timeout: 30000 });
  const agents = await overviewAgents();
  const present = agents.find((a) => a.configFile && existsSync(a.configFile));
  await openAgent(present.name);
  await waitFor('the more menu', () => click(MORE, ''));
  const items = await waitFor('the menu items', async () => {
    const t = await main.eval("[...document.querySelectorAll('[role=\"menuitem\"]')].map(e => e.textContent).join('|')");
    return t || null;
  });
  assert.match(items, /在文件管理器中显示配置/);
  assert.doesNotMatch(items, /访达/);
  await main.eval("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); localStorage.removeItem('qor.language'); true");
});

test('the menu commands live in the main window: Ctrl+, opens settings, Ctrl+W closes the window, Ctrl+Q quits', async () => {
  await main.eval("location.reload(); true");
  await waitFor('the page again', () => main.eval("document.body.dataset.ready === 'true'"), { timeout: 30000 });
  await keys('ctrl+comma');
  await waitFor('the settings rail', () => main.eval("document.querySelector('.rail--settings') !== null"));

  await keys('ctrl+w');
  await waitFor('the window hidden', async () => (await main.eval('document.visibilityState')) === 'hidden');
  assert.equal(app.child.exitCode, null, 'closing the window ended the program');

  await main.invoke('show_main', {});
  await waitFor('the window back', async () => (await main.eval('document.visibilityState')) === 'visible');
  await keys('ctrl+q');
  const { code, signal } = await app.exited;
  assert.equal(signal, null);
  assert.equal(code, 0);
  assert.equal(app.log().filter((l) => l.what === 'app.quit').length, 0, 'the standard quit path writes no app.quit');
});

test('in a Wayland session the program runs on X11 through XWayland, so it can place its popover', async () => {
  const other = await startApp({
    display: display.display,
    env: { QOR_LANG: 'en', XDG_SESSION_TYPE: 'wayland', WAYLAND_DISPLAY: 'wayland-qor-test', QT_QPA_PLATFORM: '' },
  });
  try {
    const page = await other.page('main');
    assert.equal(await page.eval('window.__QOR_BRIDGE__.platform'), 'linux');
    await page.close();
    const chosen = other.log().filter((l) => l.what === 'app.backend');
    assert.equal(chosen.length, 1);
    assert.equal(chosen[0].detail.backend, 'xcb');
    // Its main window is a window of this X display.
    assert.ok(xdotool('search', '--onlyvisible', '--pid', other.child.pid).length > 0);
  } finally {
    await other.stop();
  }
});
