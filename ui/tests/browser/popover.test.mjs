// The popover window in Chromium over the fake bridge: its rows for every kind of agent, the project
// choices, the keyboard, the reset at each showing, the height it asks for, and screenshots.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage, startBrowser } from './harness.mjs';

const out = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'out');

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

// The host's side of sizing: it applies what the page asks for, rounded up and kept within 120–560.
function hostSizing(fake) {
  window.__sizes = [];
  fake.handle('size_popover', ({ height }) => {
    window.__sizes.push(height);
    return null;
  });
}

async function applyHostSize(page) {
  const sizes = await page.evaluate(() => window.__sizes);
  const wanted = sizes.at(-1);
  const height = Math.min(560, Math.max(120, Math.ceil(wanted)));
  if (page.viewportSize().height !== height) await page.setViewportSize({ width: 340, height });
  return height;
}

async function openPopover(options = {}) {
  const opened = await openPage(env, { label: 'popover', width: 340, height: 420, ...options, setup: options.setup ?? hostSizing });
  const { page } = opened;
  await page.evaluate(() => window.__QOR_FAKE_BRIDGE__.emit('qor://popover-shown', true, { target: 'popover' }));
  await page.waitForSelector('.popover__tools, .popover__empty');
  return opened;
}

const shown = (page, refresh = false) =>
  page.evaluate((due) => window.__QOR_FAKE_BRIDGE__.emit('qor://popover-shown', due, { target: 'popover' }), refresh);

function readRows(page) {
  return page.$$eval('.popover__tools > li', (items) =>
    items.map((item) => {
      const main = item.querySelector('.popover__main');
      const side = item.querySelector('.popover__side');
      return {
        name: main.querySelector('.nav-row__label').textContent,
        detail: main.querySelector('.nav-row__detail')?.textContent ?? null,
        status: main.querySelector('.nav-row__action')?.textContent ?? main.querySelector('.nav-row__dot')?.getAttribute('aria-label') ?? null,
        accessory: main.querySelector('.nav-row__symbol')?.getAttribute('data-icon') ?? null,
        disabled: main.disabled,
        side: side?.getAttribute('aria-label') ?? null,
      };
    }),
  );
}

describe('popover', () => {
  it('draws a row for every installed agent with its plan, and the ones that need attention', async () => {
    const { page, context, errors } = await openPopover();
    const rows = await readRows(page);
    const byName = Object.fromEntries(rows.map((row) => [row.name, row]));
    assert.deepEqual(rows.map((row) => row.name).slice(0, 2), ['Claude', 'Codex']);
    assert.equal(rows.at(-1).name, 'Gemini CLI');
    assert.ok(!('WorkBuddy' in byName) && !('DeepSeek' in byName) && !('Amp' in byName), 'absent and unsupported agents have no row');
    // [detail, status mark, accessory icon, disabled, side button] per kind of agent.
    const expected = {
      Claude: ['Open app', null, null, false, null], // desktop app only
      Codex: ['Open app', 'Config outdated', null, false, 'Choose a project'], // app with a command line and a project
      'Claude Code': ['qor-desktop', null, 'terminal', false, 'Choose a project'], // command line with a project
      'Copilot CLI': ['Repair the config before opening.', 'Config issue', null, true, null], // needs repair
      'Qwen Code': ['Choose a folder', null, 'folder-plus', false, null], // no project yet
      Pi: ['Choose a folder', 'Config unreadable', 'folder-plus', false, null],
    };
    for (const [name, [detail, status, accessory, disabled, side]] of Object.entries(expected)) {
      assert.deepEqual(byName[name], { name, detail, status, accessory, disabled, side }, name);
    }
    const attention = await page.$$eval('.popover__attention .nav-row', (rows) =>
      rows.map((row) => `${row.querySelector('.nav-row__label').textContent}: ${row.querySelector('.nav-row__detail').textContent}`),
    );
    assert.deepEqual(attention, ['Codex: Config outdated', 'Copilot CLI: Config issue', 'Grok CLI: Config issue', 'Hermes: Config changed', 'Pi: Config unreadable', 'Gemini CLI: Config outdated']);
    assert.deepEqual(errors.filter((e) => !e.includes('404')), []);
    await context.close();
  });

  it('offers Connect on a connectable agent and sends it to the main window', async () => {
    const { page, context } = await openPopover({
      setup: (fake, fixtures) => {
        window.__sizes = [];
        const kimi = { ...fixtures.agents.qwen, id: 'kimi', name: 'Kimi', mode: 'persistent' };
        fake.answer('desktop overview', { data: { ...fixtures.demoOverview, agents: [kimi] } });
      },
    });
    const [row] = await readRows(page);
    assert.deepEqual(row, { name: 'Kimi', detail: 'Not connected yet', status: 'Connect', accessory: null, disabled: false, side: null });
    assert.equal(await page.locator('.popover__attention').count(), 0);
    await page.click('.popover__main');
    await page.waitForFunction(() => window.__QOR_FAKE_BRIDGE__.callsOf('show_main').length === 1);
    assert.deepEqual(await page.evaluate(() => window.__QOR_FAKE_BRIDGE__.callsOf('show_main')[0].args), { navigation: { view: 'agent', agent: 'kimi' } });
    await context.close();
  });

  it('expands a row: loads its sessions, moves the focus in, and Escape collapses before it hides', async () => {
    const { page, context } = await openPopover();
    const toggle = page.locator('.popover__toggle[data-row="agent:claude-code"]');
    await toggle.click();
    await page.waitForSelector('#choices-claude-code .popover__main');
    assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
    assert.ok(await page.evaluate(() => document.getElementById('choices-claude-code').contains(document.activeElement)));
    assert.deepEqual(
      await page.$$eval('#choices-claude-code .nav-row__label', (labels) => labels.map((label) => label.textContent)),
      ['qor-desktop', 'Another folder…'],
    );
    assert.equal(await page.textContent('#choices-claude-code .nav-row__detail'), 'Fix the tray icon placement');
    assert.ok((await page.evaluate(() => window.__QOR_FAKE_BRIDGE__.toolCalls())).some((args) => args[1] === 'sessions' && args[2] === 'claude-code'));
    mkdirSync(out, { recursive: true });
    await page.screenshot({ path: join(out, 'popover-choices-light-en.png') });

    await page.keyboard.press('Escape');
    await page.waitForSelector('#choices-claude-code', { state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement.dataset.row), 'agent:claude-code');
    // The toggle's tooltip took the keyboard focus with it and hides first, as everywhere.
    if (await page.locator('[role="tooltip"]:not([hidden])').count()) await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => window.__QOR_FAKE_BRIDGE__.callsOf('hide_popover').length), 0);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.__QOR_FAKE_BRIDGE__.callsOf('hide_popover').length === 1);
    await context.close();
  });

  it('moves the focus with the arrow keys, wrapping at both ends', async () => {
    const { page, context } = await openPopover();
    const focused = () => page.evaluate(() => document.activeElement.getAttribute('aria-label') ?? document.activeElement.className);
    await page.keyboard.press('ArrowUp');
    assert.equal(await focused(), 'Quit QOR');
    await page.keyboard.press('ArrowDown');
    assert.match(await focused(), /popover__balance/);
    await page.keyboard.press('ArrowUp');
    assert.equal(await focused(), 'Quit QOR');
    await page.keyboard.press('Home');
    assert.match(await focused(), /popover__balance/);
    await page.keyboard.press('End');
    assert.equal(await focused(), 'Quit QOR');
    await context.close();
  });

  it('clears a failure, the expansion, the focus and the scroll at each showing, drawing at once', async () => {
    const { page, context } = await openPopover({
      setup: (fake) => {
        window.__sizes = [];
        fake.answerOnce('desktop open', { error: { code: 'QOR_OPEN', message: 'no terminal found' } });
      },
    });
    await page.click('.popover__tools .popover__main:has-text("Claude Code")');
    await page.waitForSelector('.popover__failure');
    assert.match(await page.textContent('.popover__failure'), /Could not open Claude Code/);
    await page.click('.popover__toggle[data-row="agent:codex"]');
    await page.evaluate(() => document.querySelector('.popover__body').scrollTo({ top: 200 }));
    // The refresh the host asks for never answers: the popover still draws what it has, in the next frame.
    await page.evaluate(() => window.__QOR_FAKE_BRIDGE__.answerOnce('desktop overview', { until: new Promise(() => {}) , data: null }));
    const state = await page.evaluate(
      () =>
        new Promise((resolve) => {
          window.__QOR_FAKE_BRIDGE__.emit('qor://popover-shown', true, { target: 'popover' });
          requestAnimationFrame(() =>
            resolve({
              failure: document.querySelectorAll('.popover__failure').length,
              choices: document.querySelectorAll('.popover__choices').length,
              rows: document.querySelectorAll('.popover__tools > li').length,
              waiting: document.querySelectorAll('.popover__waiting').length,
              focusInside: document.querySelector('.popover').contains(document.activeElement),
              scrolled: document.querySelector('.popover__body').scrollTop,
            }),
          );
        }),
    );
    assert.deepEqual(state, { failure: 0, choices: 0, rows: 11, waiting: 0, focusInside: false, scrolled: 0 });
    await context.close();
  });

  it('asks for more height as rows are added, only when it changes, and scrolls past the host limit', async () => {
    const { page, context } = await openPopover({
      setup: (fake, fixtures) => {
        window.__sizes = [];
        fake.handle('size_popover', ({ height }) => void window.__sizes.push(height));
        const few = { ...fixtures.demoOverview, agents: [fixtures.agents.claudeCode, fixtures.agents.kilo] };
        window.__overviews = { few, fixtures };
        fake.answer('desktop overview', { data: few });
      },
    });
    const sizes = () => page.evaluate(() => window.__sizes);
    await page.waitForFunction(() => window.__sizes.length > 0);
    let height = await applyHostSize(page);
    const first = (await sizes()).at(-1);
    const rowsOf = (count) =>
      page.evaluate((n) => {
        const { few, fixtures } = window.__overviews;
        const agents = Array.from({ length: n }, (_, i) => ({ ...fixtures.agents.kilo, id: `agent-${i}`, name: `Agent ${i}` }));
        window.__QOR_FAKE_BRIDGE__.answer('desktop overview', { data: { ...few, agents } });
        window.__QOR_FAKE_BRIDGE__.emit('qor://popover-shown', true, { target: 'popover' });
      }, count);
    // An install adds a row: the popover grows by about one row and shows no scroll bar.
    const before = (await sizes()).length;
    await rowsOf(3);
    await page.waitForFunction((n) => window.__sizes.length > n, before);
    const grown = (await sizes()).at(-1);
    assert.ok(grown > first + 20 && grown < first + 60, `${first} -> ${grown}`);
    height = await applyHostSize(page);
    assert.equal(await page.evaluate(() => { const b = document.querySelector('.popover__body'); return b.scrollHeight > b.clientHeight; }), false);
    // Applying the size changes nothing the popover needs: nothing more is sent.
    const count = (await sizes()).length;
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal((await sizes()).length, count);
    // Thirty rows want more than the host gives; at 560 the body scrolls.
    await rowsOf(30);
    await page.waitForFunction(() => window.__sizes.at(-1) > 560);
    height = await applyHostSize(page);
    assert.equal(height, 560);
    assert.equal(await page.evaluate(() => { const b = document.querySelector('.popover__body'); return b.scrollHeight > b.clientHeight; }), true);
    await context.close();
  });

  it('takes its screenshots in both languages, signed in and signed out', async () => {
    mkdirSync(out, { recursive: true });
    for (const language of ['en', 'zh']) {
      for (const account of ['signed-in', 'signed-out']) {
        for (const theme of ['light', 'dark']) {
          const { page, context } = await openPopover({
            theme,
            storage: { 'qor.language': language },
            arg: account,
            setup: (fake, fixtures, which) => {
              window.__sizes = [];
              fake.handle('size_popover', ({ height }) => void window.__sizes.push(height));
              if (which === 'signed-out') fake.answer('desktop overview', { data: { ...fixtures.demoOverview, account: null } });
            },
          });
          await page.waitForFunction(() => window.__sizes.length > 0);
          await applyHostSize(page);
          assert.equal(await page.getAttribute('html', 'lang'), language);
          assert.equal(await page.locator('.popover__balance').count(), account === 'signed-in' ? 1 : 0);
          await page.evaluate(() => document.fonts.ready);
          await page.screenshot({ path: join(out, `popover-${account}-${theme}-${language}.png`) });
          await context.close();
        }
      }
    }
  });
});
