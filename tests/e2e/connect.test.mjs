// An agent connected and disconnected from its page in the real program, against the stand-in tool:
// its configuration file really changes, the status chip follows, and disconnecting restores the file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { startDisplay, startApp, waitFor } from './harness.mjs';

let display;
let app;
let main;

function files(dir) {
  const out = new Map();
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      if (statSync(p).isDirectory()) walk(p);
      else out.set(p, readFileSync(p));
    }
  };
  walk(dir);
  return out;
}

function changed(before, after) {
  const paths = new Set([...before.keys(), ...after.keys()]);
  return [...paths].filter((p) => !before.has(p) || !after.has(p) || !before.get(p).equals(after.get(p)));
}

// Clicks the first element under `selector` whose text contains `text`.
const click = (selector, text) => main.eval(`(() => {
  const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find(e => e.textContent.includes(${JSON.stringify(text)}) && !e.disabled);
  if (!el) return false;
  el.click();
  return true;
})()`);

const chip = () => main.eval("document.querySelector('.detail .state-chip')?.textContent ?? ''");

before(async () => {
  display = await startDisplay();
  app = await startApp({ display: display.display, env: { QOR_DEV_DELAY_SCALE: '0', QOR_LANG: 'en' } });
  main = await app.page('main');
});

after(async () => {
  await main?.close().catch(() => {});
  await app?.stop();
  display?.stop();
});

test('connect then disconnect an agent from its page', async () => {
  const agentsHome = join(app.home, 'devworld', 'home');
  await waitFor('the rail', () => click('.nav-row', 'WorkBuddy'));
  await waitFor('the WorkBuddy page', async () => (await main.eval("document.querySelector('.detail')?.textContent ?? ''")).includes('WorkBuddy'));
  const initial = await chip();
  assert.doesNotMatch(initial, /^Connected/);
  const original = files(agentsHome);

  await waitFor('the Connect button', () => click('.detail button', 'Connect'));
  // WorkBuddy asks before connecting.
  await waitFor('the confirmation', () => click('.dialog__actions button', 'Connect'), { timeout: 5000 }).catch(() => {});
  await waitFor('a connected chip', async () => /^Connected/.test(await chip()), { timeout: 20000 });
  const connected = files(agentsHome);
  const touched = changed(original, connected);
  assert.ok(touched.length > 0, 'connecting changed no configuration file');
  assert.ok(touched.some((p) => p.includes('workbuddy') || p.includes('WorkBuddy') || p.includes('codebuddy')), touched.join(', '));

  await waitFor('the Disconnect action', async () => (await click('.detail button', 'Disconnect'))
    || ((await click('.detail button[aria-haspopup]', '')) && (await click('[role="menuitem"]', 'Disconnect'))));
  await waitFor('the confirmation', () => click('.dialog__actions button', 'Disconnect'), { timeout: 5000 }).catch(() => {});
  await waitFor('the chip back', async () => !/^Connected/.test(await chip()), { timeout: 20000 });
  const restored = files(agentsHome);
  assert.deepEqual(changed(original, restored), [], 'disconnecting did not restore the files byte for byte');
});
