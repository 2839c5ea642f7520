// The connection settings panel in the real program against the stand-in: a preference changed from
// the panel lands in the agent's file on disk, and a hand edit of that file shows up in the panel
// after the watcher's refresh, without a click, even when the panel went away while the save was under way.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { repo, startDisplay, startApp, waitFor } from './harness.mjs';

let display;
let app;
let main;

const click = (selector, text) => main.eval(`(() => {
  const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find(e => e.textContent.includes(${JSON.stringify(text)}));
  if (!el) return false;
  el.click();
  return true;
})()`);

const text = (selector) => main.eval(`[...document.querySelectorAll(${JSON.stringify(selector)})].map(e => e.textContent)`);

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

test('a hand edit shows in the panel, and a preference changed there lands on disk', async () => {
  const file = join(app.home, 'devworld', 'home', '.claude', 'settings.json');
  await waitFor('the rail', () => click('.nav-row', 'Claude Code'));
  await waitFor('the settings panel', async () => (await text('#config .config-summary > summary')).length === 1, { timeout: 30000 });
  const note = async () => (await text('#config .config-summary .list-row__note'))[0] ?? '';
  assert.match(await note(), /Everything is restored/);
  await waitFor('the summary opened', () => click('#config .config-summary > summary', ''));
  await waitFor('the written items', async () => (await text('#config .config__item-purpose')).length > 0);
  assert.deepEqual(await text('#config .config__badge--warning'), []);

  // Edited by hand, as an editor would: a setting that qor wrote now holds the user's own value.
  const edited = JSON.parse(readFileSync(file, 'utf8'));
  edited.env.CLAUDE_CODE_SESSION_TAG = 'mine';
  const saved = `${JSON.stringify(edited, null, 2)}\n`;
  // The editor caught in the middle of its save: the file cannot be read and the panel goes until
  // the save completes; it comes back as it was left, open.
  writeFileSync(file, saved.slice(0, saved.length >> 1));
  await waitFor('the panel gone while the file cannot be read', async () => (await text('#config')).length === 0, { timeout: 30000 });
  writeFileSync(file, saved);
  await waitFor('the edited badge', async () => (await text('#config .config__badge--warning')).includes('Edited'), { timeout: 30000 });
  assert.match(await note(), /keeps 1 changes you made|edited elsewhere/);
  assert.ok((await text('#config .config__item-value')).includes('mine'));

  // Extended thinking is on in the demo world; turning it off writes false into the file.
  assert.equal(JSON.parse(readFileSync(file, 'utf8')).alwaysThinkingEnabled, true);
  const chosen = await main.eval(`(() => {
    const select = document.querySelector('#config select[aria-label="Extended thinking"]');
    if (!select || select.disabled) return false;
    select.value = 'off';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    return true;
  })()`);
  assert.ok(chosen, 'the Extended thinking select was not there or not enabled');
  await waitFor('the success toast', async () => (await text('.toast')).some((t) => t.includes('Extended thinking is now Off')), { timeout: 30000 });
  assert.equal(JSON.parse(readFileSync(file, 'utf8')).alwaysThinkingEnabled, false);
  await waitFor('the select following the file', () => main.eval(`document.querySelector('#config select[aria-label="Extended thinking"]')?.value === 'off'`));

  if (process.env.QOR_E2E_SHOTS) {
    const shot = await main.client.Page.captureScreenshot({ format: 'png' });
    mkdirSync(join(repo, 'out'), { recursive: true });
    writeFileSync(join(repo, 'out', 'settings-panel.png'), Buffer.from(shot.data, 'base64'));
  }
});
