// Sessions in the real program against the stand-in tool: two sessions deleted from an agent's page
// are gone from the tool's world, and a signed-out launch agent without a route asks for sign-in
// before opening a session's terminal.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { repo, startDisplay, startApp, waitFor } from './harness.mjs';

const tool = join(repo, 'build', 'resources', 'qor');
const quick = { QOR_DEV_DELAY_SCALE: '0', QOR_LANG: 'en' };
const running = [];
const homes = [];

after(async () => {
  for (const { main, app, display } of running) {
    await main?.close().catch(() => {});
    await app?.stop();
    display?.stop();
  }
  for (const home of homes) rmSync(home, { recursive: true, force: true });
});

/** Runs the stand-in tool on a home and reads its answer's data. */
function qor(home, args, env = {}) {
  const out = execFileSync(tool, args, { env: { ...process.env, ...quick, QOR_HOME: home, ...env }, encoding: 'utf8' });
  const last = out.trim().split('\n').pop();
  const envelope = JSON.parse(last);
  if (!envelope.ok) throw new Error(`${args.join(' ')}: ${JSON.stringify(envelope.error)}`);
  return envelope.data;
}

async function launch(home) {
  const display = await startDisplay();
  const app = await startApp({ display: display.display, home, env: quick });
  const main = await app.page('main');
  const run = { display, app, main };
  running.push(run);
  return run;
}

const js = (value) => JSON.stringify(value);

/** Clicks the first enabled element under `selector` whose text contains `text`. */
const click = (main, selector, text = '') => main.eval(`(() => {
  const el = [...document.querySelectorAll(${js(selector)})].find((e) => e.textContent.includes(${js(text)}) && !e.disabled);
  if (!el) return false;
  el.click();
  return true;
})()`);

/** Opens the folder group with this name in the sessions panel. */
const openFolder = (main, name) => main.eval(`(() => {
  const group = [...document.querySelectorAll('#sessions .projects__group')].find((g) => g.querySelector('.projects__name')?.textContent === ${js(name)});
  const toggle = group?.querySelector('.projects__toggle');
  if (!toggle) return false;
  if (toggle.getAttribute('aria-expanded') !== 'true') toggle.click();
  return true;
})()`);

/** Presses a control inside the session row with this title, found by its accessible name. */
const inRow = (main, title, selector) => main.eval(`(() => {
  const row = [...document.querySelectorAll('.sessions__row')].find((r) => r.querySelector('.sessions__title')?.textContent === ${js(title)});
  const control = row?.querySelector(${js(selector)});
  if (!control || control.disabled) return false;
  control.click();
  return true;
})()`);

async function showAgent(main, name) {
  await waitFor(`the ${name} row`, () => click(main, '.rail .nav-row', name));
  await waitFor(`the ${name} page`, async () => (await main.eval("document.querySelector('.pane__name')?.textContent ?? ''")) === name);
}

test('deleting two sessions from the agent page removes them from the tool', async () => {
  const home = mkdtempSync(join(tmpdir(), 'qor-e2e-sessions-'));
  homes.push(home);
  const before = qor(home, ['desktop', 'sessions', 'claude-code']).sessions;
  const doomed = [
    before.find((s) => s.title === 'Add rate limiting to the public API'),
    before.find((s) => s.title === '整理数据管道的重试逻辑'),
  ];
  assert.ok(doomed.every(Boolean), 'the demo world has both sessions');

  const { main } = await launch(home);
  await showAgent(main, 'Claude Code');
  await waitFor('the sessions panel', () => main.eval("document.querySelector('#sessions .projects__group') !== null"));
  for (const session of doomed) {
    const folder = session.dir.replace(/[\\/]+$/, '').split(/[\\/]/).pop();
    await waitFor(`the ${folder} folder`, () => openFolder(main, folder));
    await waitFor(`the checkbox of ${session.title}`, () => inRow(main, session.title, '.sessions__check'));
  }
  await waitFor('two chosen', async () => (await main.eval("document.querySelector('.sessions__count')?.textContent")) === '2 selected');
  await waitFor('the delete button', () => click(main, '.sessions__bar button', 'Delete 2 sessions'));
  await waitFor('the confirmation', () => click(main, '.dialog__actions button', 'Delete 2 sessions'));
  await waitFor('the success toast', () => main.eval("[...document.querySelectorAll('.toast')].some((t) => t.textContent.includes('Deleted 2 Claude Code sessions'))"), { timeout: 60000 });

  const after = qor(home, ['desktop', 'sessions', 'claude-code']).sessions.map((s) => s.id);
  for (const session of doomed) assert.ok(!after.includes(session.id), `${session.title} is still in the tool's world`);
  assert.equal(after.length, before.length - 2);
  // The selection ends once the list has been read again, which may come after the toast.
  await waitFor('the selection bar gone', async () => (await main.eval("document.querySelector('.sessions__bar') === null")) === true);
});

test("opening a session's terminal for a signed-out launch agent without a route asks to sign in", async () => {
  const home = mkdtempSync(join(tmpdir(), 'qor-e2e-sessions-'));
  homes.push(home);
  // Signed out, and Pi back on the gateway line instead of its custom route.
  qor(home, ['dev', 'scenario', 'signed-out']);
  qor(home, ['route', 'default', 'pi', 'qor', '--json']);

  const { app, main } = await launch(home);
  await showAgent(main, 'Pi');
  await waitFor('the sessions panel', () => main.eval("document.querySelector('#sessions .projects__group') !== null"));
  await waitFor('the web-console folder', () => openFolder(main, 'web-console'));
  await waitFor('continuing the session', () => inRow(main, 'Answer the accessibility review', 'button[aria-label="Continue this session"]'));
  await waitFor('the sign-in dialog', async () => /Sign in to QorAI first/.test(await main.eval("document.querySelector('[role=\"dialog\"]')?.textContent ?? ''")));
  const opened = app.log().filter((line) => line.what === 'qor.call' && line.detail?.operation?.[1] === 'open');
  assert.deepEqual(opened, [], 'no terminal was opened');
});
