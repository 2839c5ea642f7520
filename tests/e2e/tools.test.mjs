// Diagnostics, a speed test and the model picker in the real program against the stand-in tool:
// a broken agent fixed from the diagnostics page lowers the rail's count, one model is timed, and a
// model picked on an agent's page lands in its configuration file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startDisplay, startApp, waitFor } from './harness.mjs';

let display;
let app;
let main;

// Clicks the first enabled element under `selector` whose text or label contains `text`.
const click = (selector, text) => main.eval(`(() => {
  const el = [...document.querySelectorAll(${JSON.stringify(selector)})]
    .find(e => (e.textContent.includes(${JSON.stringify(text)}) || (e.getAttribute('aria-label') ?? '').includes(${JSON.stringify(text)})) && !e.disabled);
  if (!el) return false;
  el.click();
  return true;
})()`);

const text = (selector) => main.eval(`[...document.querySelectorAll(${JSON.stringify(selector)})].map(e => e.textContent).join('\\n')`);

// The number beside Diagnostics in the rail, or null when none is shown.
const railCount = () => main.eval(`(() => {
  const row = [...document.querySelectorAll('.rail .nav-row')].find(r => r.querySelector('.nav-row__label')?.textContent === 'Diagnostics');
  const figure = row?.textContent.replace('Diagnostics', '').trim();
  return figure ? Number(figure) : null;
})()`);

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

test('diagnostics: fixing a broken agent from the page lowers the count in the rail', async () => {
  await waitFor('the Diagnostics row', () => click('.rail .nav-row', 'Diagnostics'));
  await waitFor('the checks', async () => (await text('.doctor__check')).includes('key helper of Grok'), { timeout: 30000 });
  const before = await waitFor('a count in the rail', railCount);
  assert.ok(before > 0);

  await waitFor('the Grok wrench', () => main.eval(`(() => {
    const row = [...document.querySelectorAll('.doctor__check')].find(r => r.textContent.includes('key helper of Grok'));
    const wrench = row?.querySelector('.doctor__fix');
    if (!wrench || wrench.disabled) return false;
    wrench.click();
    return true;
  })()`));
  await waitFor('the fixed toast', async () => (await text('.toast')).includes('is fixed'), { timeout: 30000 });
  await waitFor('the count to fall', async () => (await railCount()) === before - 1, { timeout: 30000 });
  assert.doesNotMatch(await text('.doctor__check'), /key helper of Grok/);
});

test('diagnostics: the copied report reaches the system clipboard without the saved key', async () => {
  await waitFor('the Diagnostics row', () => click('.rail .nav-row', 'Diagnostics'));
  await waitFor('the checks', async () => (await text('.doctor__check')).includes('qor '), { timeout: 30000 });
  await waitFor('the copy button', () => click('.pane__actions button', 'Copy report'));
  await waitFor('the copied toast', async () => (await text('.toast')).includes('Report copied'), { timeout: 10000 });
  // The system clipboard answers through the program's event loop, which may still be busy with the
  // copy when the toast shows: read until the report is offered.
  const copied = await waitFor('the report on the clipboard', () => {
    const now = execFileSync('xclip', ['-o', '-selection', 'clipboard'], { env: { ...process.env, DISPLAY: display.display }, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    return now.startsWith('QOR diagnostics report') ? now : null;
  }, { timeout: 10000 });
  const lines = copied.split('\n');
  assert.equal(lines[0], 'QOR diagnostics report');
  assert.match(lines[1], /^qor version: \d/);
  assert.ok(lines.some((line) => line.startsWith('[ok] tools.qor: ')), copied);
  const { key } = JSON.parse(readFileSync(join(app.home, 'credentials.json'), 'utf8'));
  assert.ok(key && !copied.includes(key));
});

test('models: a one-model speed test shows its measurement', async () => {
  await waitFor('the Models row', () => click('.rail .nav-row', 'Models'));
  await waitFor('the model rows', async () => (await text('.models__id')).includes('gpt-5'), { timeout: 30000 });
  await waitFor('the test button of gpt-5', () => main.eval(`(() => {
    const row = [...document.querySelectorAll('.models__row')].find(r => r.querySelector('.models__id')?.textContent === 'gpt-5');
    const button = row?.querySelector('.models__test');
    if (!button || button.disabled) return false;
    button.click();
    return true;
  })()`));
  await waitFor('the summary', async () => (await text('.models__summary-line')).includes('1 model tested'), { timeout: 60000 });
  const cell = await main.eval(`[...document.querySelectorAll('.models__row')].find(r => r.querySelector('.models__id')?.textContent === 'gpt-5')?.querySelector('.models__speed')?.textContent ?? ''`);
  assert.match(cell, /^First token \d+(\.\d)? m?s · [\d.]+ tok\/s$/);
  assert.equal(await main.eval("localStorage.getItem('qor.speedtest.explained')"), '1');
});

test('the model picker changes the default model in the agent\'s configuration file', async () => {
  const settings = join(app.home, 'devworld', 'home', '.claude', 'settings.json');
  const before = readFileSync(settings, 'utf8');
  await waitFor('the Claude Code page', () => click('.rail .nav-row', 'Claude Code'));
  await waitFor('the model pencil', () => click('.route--gateway button', 'Change the default model'));
  await waitFor('the picker list', async () => (await text('.model-picker__id')).includes('claude-opus-4-1'), { timeout: 30000 });
  assert.ok(!before.includes('claude-opus-4-1'), 'the model was already configured');
  await waitFor('choosing claude-opus-4-1', () => click('.model-picker__row', 'claude-opus-4-1'));
  await waitFor('confirming', () => click('.model-picker .dialog__actions button', 'Use this model'));
  await waitFor('the changed toast', async () => (await text('.toast')).includes('claude-opus-4-1'), { timeout: 30000 });
  await waitFor('the file to change', () => readFileSync(settings, 'utf8').includes('claude-opus-4-1'));
});
