// A custom route added from the settings in the real program against the stand-in tool, used on an
// agent's page, then removed: the agent shows the route as missing. The key never shows up in the
// log or in any process's arguments.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startDisplay, startApp, waitFor } from './harness.mjs';

const KEY = 'sk-e2e-route-secret-7731';
const NAME = 'E2E Relay';

let display;
let app;
let main;
let sampler;
const leaks = [];

// Every process's argument list, read from /proc: a key on a command line would be seen by anyone.
function sampleArguments() {
  for (const pid of readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      const args = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (args.includes(KEY)) leaks.push(args.replaceAll('\0', ' '));
    } catch {
      // The process ended meanwhile.
    }
  }
}

const click = (selector, text) => main.eval(`(() => {
  const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find(e => e.textContent.includes(${JSON.stringify(text)}) && !e.disabled);
  if (!el) return false;
  el.click();
  return true;
})()`);

// Types into an input the way a person does, so the page's input handlers run.
const type = (selector, value) => main.eval(`(() => {
  const input = document.querySelector(${JSON.stringify(selector)});
  if (!input) return false;
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  set.call(input, ${JSON.stringify(value)});
  input.dispatchEvent(new Event('input', { bubbles: true }));
  return true;
})()`);

const routeRow = (name) => `[...document.querySelectorAll('.detail .route')].find(r => r.querySelector('.route__title')?.textContent === ${JSON.stringify(name)})`;

before(async () => {
  display = await startDisplay();
  app = await startApp({ display: display.display, env: { QOR_DEV_DELAY_SCALE: '0', QOR_LANG: 'en' } });
  main = await app.page('main');
  sampler = setInterval(sampleArguments, 20);
});

after(async () => {
  clearInterval(sampler);
  await main?.close().catch(() => {});
  await app?.stop();
  display?.stop();
});

async function openRoutes() {
  await waitFor('the settings', () => click('.rail .nav-row', 'Settings'));
  await waitFor('the routes section', () => click('.rail--settings .nav-row', 'Routes'));
  await waitFor('the route list', () => main.eval("document.querySelectorAll('.settings--routes .list-row').length > 0"), { timeout: 30000 });
}

test('add a custom route, switch an agent to it, remove it', async () => {
  await openRoutes();
  await waitFor('the add button', () => main.eval(`(() => { const b = document.querySelector('button[aria-label="Add route"]'); b?.click(); return Boolean(b); })()`));
  await waitFor('the form', () => main.eval("Boolean(document.querySelector('.route-form input[name=name]'))"));
  assert.ok(await type('.route-form input[name=name]', NAME));
  assert.ok(await type('.route-form input[name=key]', KEY));
  assert.ok(await type('.route-form input[name=url]', 'https://relay.e2e.example/v1'));
  assert.ok(await click('.route-form__protocols label', 'Anthropic Messages'));
  assert.ok(await click('.route-form__protocols label', 'OpenAI Chat Completions'));
  // The endpoint's models come from the tool; the first one checked becomes the default.
  await waitFor('the fetch button', () => click('.route-form button.route-form__fetch', 'Fetch models'));
  await waitFor('the found models', () => main.eval("document.querySelectorAll('.route-form__found input').length > 0"), { timeout: 30000 });
  assert.ok(await main.eval("(() => { document.querySelector('.route-form__found input').click(); return true; })()"));
  await waitFor('the add action', () => click('.route-form .dialog__actions button', 'Add route'));
  await waitFor('the new route in the list', () => main.eval(`[...document.querySelectorAll('.settings--routes .list-row__title')].some(t => t.textContent === ${JSON.stringify(NAME)})`), { timeout: 30000 });
  assert.equal(await main.eval("document.querySelector('.route-form') === null"), true);

  // The tool keeps the key in its own routes file, nowhere else.
  const saved = JSON.parse(readFileSync(join(app.home, 'devworld', 'routes.json'), 'utf8'));
  assert.ok(JSON.stringify(saved).includes(KEY), 'the key did not reach the tool');

  // Use it on Claude Code's page through the switch dialog.
  await waitFor('settings closed', () => click('.rail--settings .nav-row', 'Back'));
  await waitFor('the Claude Code page', () => click('.rail .nav-row', 'Claude Code'));
  await waitFor('the new route on the agent page', () => main.eval(`Boolean(${routeRow(NAME)})`), { timeout: 30000 });
  assert.ok(await main.eval(`(() => { const b = ${routeRow(NAME)}.querySelector('button:not([disabled])'); b?.click(); return Boolean(b); })()`));
  await waitFor('the switch confirmation', () => main.eval(`(() => {
    const buttons = [...document.querySelectorAll('[role=dialog] .dialog__actions button')];
    const confirm = buttons[buttons.length - 1];
    if (!confirm || buttons.length < 2) return false;
    confirm.click();
    return true;
  })()`));
  await waitFor('the route in use', () => main.eval(`${routeRow(NAME)}?.classList.contains('route--active') ?? false`), { timeout: 30000 });

  // Remove it again: Claude Code's files still name it, so its page shows it missing.
  await openRoutes();
  await waitFor('the remove button', () => main.eval(`(() => { const b = document.querySelector('button[aria-label=${JSON.stringify(`Remove ${NAME}`)}]'); b?.click(); return Boolean(b); })()`));
  await waitFor('the removal confirmed', () => click('[role=dialog] .dialog__actions button', 'Remove'));
  await waitFor('the route gone', () => main.eval(`![...document.querySelectorAll('.settings--routes .list-row__title')].some(t => t.textContent === ${JSON.stringify(NAME)})`), { timeout: 30000 });
  await waitFor('settings closed', () => click('.rail--settings .nav-row', 'Back'));
  await waitFor('the Claude Code page', () => click('.rail .nav-row', 'Claude Code'));
  await waitFor('the missing route row', () => main.eval("Boolean(document.querySelector('.detail .route.route--attention'))"), { timeout: 30000 });

  sampleArguments();
  assert.deepEqual(leaks, [], 'the key showed up in a process argument list');
  const log = readFileSync(join(app.home, 'logs', 'desktop.log'), 'utf8');
  assert.equal(log.includes(KEY), false, 'the key is in desktop.log');
  assert.equal(app.lines.some((line) => line.includes(KEY)), false, 'the key is on the error stream');
});
