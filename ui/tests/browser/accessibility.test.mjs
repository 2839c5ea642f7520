// axe-core over every view of both windows, in both themes and both languages: any serious or
// critical violation fails, with the rule and the offending nodes named.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { openPage, startBrowser } from './harness.mjs';

// Evaluated through the debugging protocol, which the page's script policy does not govern.
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

async function violations(page) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.evaluate(axeSource);
  const found = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.slice(0, 5).map((n) => `${n.target.join(' ')} — ${n.failureSummary?.split('\n').slice(1, 2).join(' ')}`) }));
  });
  return found;
}

const CONFIGS = [
  { theme: 'light', language: 'en-US' },
  { theme: 'dark', language: 'en-US' },
  { theme: 'light', language: 'zh-CN' },
  { theme: 'dark', language: 'zh-CN' },
];

// Every agent of the demo world shows another page kind; the rail is on every main view.
const AGENTS = ['Claude Code', 'Codex', 'Copilot', 'Grok', 'Hermes', 'Kilo', 'OpenCode', 'Pi', 'Qwen', 'WorkBuddy', 'Gemini', 'DeepSeek'];

async function settle(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.waitForTimeout(150);
}

describe('keyboard', () => {
  it('a skip link first, then the rail as one Tab stop walked with the arrow keys, Home and End', async () => {
    const { page, context } = await openPage(env);
    await page.waitForSelector('body[data-ready="true"]');
    const focused = () =>
      page.evaluate(() => {
        const el = document.activeElement;
        return { skip: el?.classList.contains('skip-link') ?? false, row: el?.classList.contains('nav-row') ?? false, inRail: Boolean(el?.closest('.rail')), main: el?.id === 'main-content', label: el?.querySelector('.nav-row__label')?.textContent ?? null };
      });
    await page.keyboard.press('Tab');
    assert.equal((await focused()).skip, true);
    await page.keyboard.press('Enter');
    assert.equal((await focused()).main, true);

    const tabStops = await page.evaluate(() => [...document.querySelectorAll('.rail .nav-row')].filter((row) => row.tabIndex === 0).length);
    assert.equal(tabStops, 1);
    const labels = await page.evaluate(() => [...document.querySelectorAll('.rail .nav-row:not([disabled])')].map((row) => row.querySelector('.nav-row__label')?.textContent ?? ''));
    await page.locator('.rail .nav-row').first().focus();
    await page.keyboard.press('ArrowDown');
    assert.equal((await focused()).label, labels[1]);
    await page.keyboard.press('End');
    assert.equal((await focused()).label, labels[labels.length - 1]);
    await page.keyboard.press('Home');
    assert.equal((await focused()).label, labels[0]);
    await page.keyboard.press('ArrowUp');
    assert.equal((await focused()).label, labels[0]);
    // Tab leaves the rail from the row, whichever it is.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Tab');
    assert.equal((await focused()).inRail, false);
    await page.keyboard.press('Shift+Tab');
    assert.equal((await focused()).label, labels[1]);
    await context.close();
  });
});

describe('accessibility', () => {
  for (const config of CONFIGS) {
    it(`main window views, ${config.theme}, ${config.language}`, async () => {
      const { page, context } = await openPage(env, { theme: config.theme, language: config.language, storage: { 'qor.language': config.language.slice(0, 2) } });
      await page.waitForSelector('body[data-ready="true"]');
      const report = {};
      const rows = page.locator('.rail .rail__tools .nav-row');
      const count = await rows.count();
      for (let i = 0; i < count; i += 1) {
        await rows.nth(i).click();
        await settle(page);
        const name = (await page.locator('.pane__name').first().textContent()) ?? `agent ${i}`;
        const found = await violations(page);
        if (found.length) report[`agent ${name}`] = found;
      }
      const footer = page.locator('.rail .rail__footer .nav-row');
      for (let i = 0; i < 3; i += 1) {
        await footer.nth(i).click();
        await settle(page);
        const found = await violations(page);
        if (found.length) report[`tool page ${i}`] = found;
      }
      await footer.nth(3).click();
      const sections = page.locator('.rail--settings .rail__list .nav-row');
      await sections.first().waitFor();
      const sectionCount = await sections.count();
      for (let i = 0; i < sectionCount; i += 1) {
        await sections.nth(i).click();
        await settle(page);
        const found = await violations(page);
        if (found.length) report[`settings ${i}`] = found;
      }
      assert.ok(count >= AGENTS.length - 4, `only ${count} agent rows`);
      assert.deepEqual(report, {}, JSON.stringify(report, null, 1));
      await context.close();
    });

    it(`popover, ${config.theme}, ${config.language}`, async () => {
      const { page, context } = await openPage(env, { label: 'popover', width: 340, height: 560, theme: config.theme, language: config.language, storage: { 'qor.language': config.language.slice(0, 2) } });
      await page.waitForSelector('body[data-ready="true"]');
      await settle(page);
      assert.deepEqual(await violations(page), []);
      await context.close();
    });
  }
});
