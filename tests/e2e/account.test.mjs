// Sign-in, preferences and clean-up in the real program against the stand-in tool: a key sign-in
// clears the banner and shows the balance, language and theme survive a restart, and a clean-up
// puts every agent's files back. The key is never written to the log or the web profile.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { repo, startDisplay, startApp, waitFor } from './harness.mjs';

const KEY = 'qk-e2e-7f3c91d04b8a2e65';
const zh = JSON.parse(readFileSync(join(repo, 'ui', 'model', 'catalog', 'zh.json'), 'utf8'));
const tool = join(repo, 'build', 'resources', 'qor');

let display;
let dir;
let home;
let profile;
let app;
let main;

function files(folder) {
  const out = new Map();
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      const info = statSync(p, { throwIfNoEntry: false });
      if (!info) continue;
      if (info.isDirectory()) walk(p);
      else if (info.isFile()) out.set(p, readFileSync(p));
    }
  };
  walk(folder);
  return out;
}

const changed = (before, after) =>
  [...new Set([...before.keys(), ...after.keys()])].filter((p) => !before.has(p) || !after.has(p) || !before.get(p).equals(after.get(p)));

function qor(...args) {
  return execFileSync(tool, args, { env: { ...process.env, QOR_HOME: home, QOR_DEV_DELAY_SCALE: '0', QOR_LANG: 'en' }, encoding: 'utf8' });
}

async function launch() {
  app = await startApp({ display: display.display, home, env: { QOR_DEV_DELAY_SCALE: '0', QOR_LANG: 'en', QOR_WEB_PROFILE: profile } });
  main = await app.page('main');
}

// Quits as a user does, so the web profile is written out before the program ends.
async function quit() {
  if (main && app) {
    // The program ends before it could answer, so the call is not awaited.
    await main.eval("void window.__QOR_BRIDGE__.invoke('quit', {}); true").catch(() => {});
    await app.exited;
  }
  await main?.close().catch(() => {});
  main = null;
  await app?.stop();
  app = null;
}

// Clicks the first enabled element under `selector` whose text contains `text`.
const click = (selector, text = '') =>
  main.eval(`(() => {
    const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find(e => e.textContent.includes(${JSON.stringify(text)}) && !e.disabled);
    if (!el) return false;
    el.click();
    return true;
  })()`);

const clickIcon = (scope, icon) =>
  main.eval(`(() => {
    const el = document.querySelector(${JSON.stringify(`${scope} [data-icon="${icon}"]`)})?.closest('button, a');
    if (!el) return false;
    el.click();
    return true;
  })()`);

const choose = (id, value) =>
  main.eval(`(() => {
    const select = document.getElementById(${JSON.stringify(id)});
    if (!select) return false;
    select.value = ${JSON.stringify(value)};
    select.dispatchEvent(new Event('change', { bubbles: true }));
    return true;
  })()`);

before(async () => {
  display = await startDisplay();
  dir = mkdtempSync(join(tmpdir(), 'qor-e2e-account-'));
  home = join(dir, 'home');
  profile = join(dir, 'profile');
});

after(async () => {
  await quit();
  display?.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test('sign in with a key, keep language and theme across a restart, then sign out and clean up', async () => {
  // A world with two agents connected to the gateway and nobody signed in.
  qor('dev', 'reset', '--scenario=clean');
  const agentsHome = join(home, 'devworld', 'home');
  const original = files(agentsHome);
  qor('desktop', 'connect', 'claude-code');
  qor('desktop', 'connect', 'claude-desktop');
  qor('logout', '--json');
  assert.ok(changed(original, files(agentsHome)).length > 0, 'connecting changed no file');

  await launch();
  await waitFor('the signed-out banner', () => main.eval("!!document.querySelector('.account-banner')"));
  await waitFor('the sign-in page', () => click('.account-banner button', 'Sign in'));
  await waitFor('the key field', () => main.eval("!!document.getElementById('login-key')"));
  await main.eval(`(() => {
    const input = document.getElementById('login-key');
    input.focus();
    input.value = ${JSON.stringify(KEY)};
    input.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  })()`);
  await waitFor('the submit button', () => click('.login__form button[type="submit"]'));
  await waitFor('the signed-in toast', () => main.eval("[...document.querySelectorAll('.toast')].some(t => t.textContent.includes('Signed in'))"), { timeout: 30000 });
  await waitFor('the banner gone', () => main.eval("!document.querySelector('.account-banner')"), { timeout: 30000 });
  const balance = await waitFor('the balance in the rail', () =>
    main.eval("[...document.querySelectorAll('.rail .nav-row')].map(r => r.textContent).find(t => t.includes('Usage') && /\\$\\d/.test(t)) ?? null"),
  );
  assert.match(balance, /\$\d/);
  assert.equal(JSON.parse(readFileSync(join(home, 'credentials.json'), 'utf8')) !== null, true);

  // Theme at once; language by reloading the page.
  await waitFor('settings', () => clickIcon('.rail', 'gear'));
  await waitFor('the theme select', () => choose('settings-theme', 'dark'));
  assert.equal(await main.eval('document.documentElement.dataset.theme'), 'dark');
  await choose('settings-language', 'zh');
  await waitFor('the page in Chinese', () => main.eval("document.documentElement.lang === 'zh' && document.body.dataset.ready === 'true'"), { timeout: 30000 });

  await quit();
  await launch();
  assert.equal(await main.eval('document.documentElement.lang'), 'zh');
  assert.equal(await main.eval('document.documentElement.dataset.theme'), 'dark');

  // Clean up, in Chinese.
  await waitFor('settings', () => clickIcon('.rail', 'gear'));
  await waitFor('the account settings', () => clickIcon('.rail', 'user'));
  await waitFor('the clean-up dialog', () => click('.settings--account .button--danger', zh['settings.cleanup.action']));
  const names = await waitFor('the planned agents', () => main.eval("[...document.querySelectorAll('.signout__name')].map(n => n.textContent).join('|') || null"));
  assert.equal(names, 'Claude Code|Claude Desktop');
  await click('.dialog__actions .button--danger', zh['signout.cleanup.confirm']);
  await waitFor('the done dialog', () => main.eval(`document.querySelector('.dialog__title')?.textContent === ${JSON.stringify(zh['signout.done.title'])}`), { timeout: 60000 });

  assert.deepEqual(changed(original, files(agentsHome)), [], 'the agents’ files are not back as they were');
  const overview = JSON.parse(qor('desktop', 'overview').trim().split('\n').pop()).data;
  assert.equal(overview.account, null);

  // The program ends while answering the click, taking the page's connection with it.
  await click('.dialog__actions .button--primary', zh['signout.done.quit']).catch(() => {});
  const exit = await app.exited;
  assert.equal(exit.code, 0);

  // The key reached the tool on standard input only: not the log, not the web profile.
  const needle = Buffer.from(KEY);
  const log = readFileSync(join(home, 'logs', 'desktop.log'));
  assert.equal(log.includes(needle), false, 'the key is in desktop.log');
  assert.ok(log.includes(Buffer.from('qor.call')), 'the log has the tool runs');
  const holding = [...files(profile)].filter(([, bytes]) => bytes.includes(needle)).map(([path]) => path);
  assert.deepEqual(holding, [], 'the key is in the web profile');
});
