// The diagnostics and models pages and the model picker in Chromium: fixing agents with and without
// a confirmation, copying the masked report, a default speed test, and the picker's refusals.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { openPage, startBrowser, toolCalls } from './harness.mjs';

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

const runsOf = async (page, sub) => (await toolCalls(page)).filter((args) => args[0] === 'desktop' && args[1] === sub);

/** Codex outdated, asking before a connect, and needing a restart or not; the report names it. */
function outdatedCodex(fake, fixtures, { restart }) {
  const demo = fixtures.demoOverview;
  const agents = demo.agents.map((agent) =>
    agent.id === 'codex' ? { ...agent, restartRequired: restart, confirms: { connect: true, disconnect: true } } : agent,
  );
  fake.answer('desktop overview', { data: { ...demo, agents } });
}

async function showPage(page, railLabel, pane) {
  await page.waitForSelector('body[data-ready="true"]');
  await page.click(`.rail .nav-row:has(.nav-row__label:text-is("${railLabel}"))`);
  await page.waitForSelector(`.pane.${pane}`);
}

const codexWrench = (page) => page.locator('.doctor__check', { hasText: 'Codex uses an old key' }).locator('.doctor__fix');

describe('diagnostics page', () => {
  it('fixes an outdated agent that needs no restart at once', async () => {
    const { page, context, errors } = await openPage(env, { setup: outdatedCodex, arg: { restart: false } });
    await showPage(page, 'Diagnostics', 'doctor');
    await page.locator('.doctor__check').first().waitFor();
    // Groups in order, counts in the header, the tag of an outdated check with its reason.
    assert.deepEqual(await page.locator('.doctor .section__title').allTextContents(), ['Account', 'Apps', 'Other']);
    assert.deepEqual(await page.locator('.doctor__count').allTextContents(), ['3 passed', '2 need attention', '2 failed']);
    assert.match(await page.locator('.doctor__check', { hasText: 'Codex uses an old key' }).locator('.doctor__tag').textContent(), / · /);
    await codexWrench(page).click();
    await page.locator('.toast', { hasText: 'Codex is fixed' }).waitFor();
    assert.equal(await page.locator('[role="dialog"]').count(), 0);
    assert.deepEqual(await runsOf(page, 'connect'), [['desktop', 'connect', 'codex']]);
    // The report is checked again after the fix.
    await page.waitForFunction(() => window.__QOR_FAKE_BRIDGE__.toolCalls().filter((a) => a[1] === 'doctor').length === 2);
    // The page asks for a favicon the test server does not have.
    assert.deepEqual(errors.filter((e) => !e.includes('404')), []);
    await context.close();
  });

  it('asks first when the fix needs a restart, and fixes once confirmed', async () => {
    const { page, context } = await openPage(env, { setup: outdatedCodex, arg: { restart: true } });
    await showPage(page, 'Diagnostics', 'doctor');
    await codexWrench(page).click();
    const dialog = page.locator('[role="dialog"]');
    await dialog.waitFor();
    assert.deepEqual(await runsOf(page, 'connect'), []);
    await dialog.locator('.dialog__actions button').last().click();
    await page.locator('.toast', { hasText: 'Codex is fixed' }).waitFor();
    assert.deepEqual(await runsOf(page, 'connect'), [['desktop', 'connect', 'codex']]);
    await context.close();
  });

  it('shows a failed fix as a banner until the next check', async () => {
    const { page, context } = await openPage(env, {
      setup: (fake) => fake.answer('desktop connect', { error: { code: 'QOR_CONFIG_LOCKED', message: 'The file is locked' } }),
    });
    await showPage(page, 'Diagnostics', 'doctor');
    await page.locator('.doctor__check', { hasText: 'The key helper is missing' }).locator('.doctor__fix').click();
    const banner = page.locator('.doctor .banner--danger', { hasText: 'Could not fix Copilot CLI' });
    await banner.waitFor();
    await page.click('.pane__actions button[aria-label="Check again"]');
    await banner.waitFor({ state: 'detached' });
    await context.close();
  });

  it('copies the report with keys masked', async () => {
    const { page, context } = await openPage(env, {
      setup: (fake, fixtures) => {
        const leaky = { id: 'account.env', status: 'warn', group: 'account', message: 'QOR_API_KEY:qk-live_0123456789abcdef wins', agent: null };
        fake.answer('desktop doctor', { data: { ...fixtures.answers.doctor, checks: [...fixtures.answers.doctor.checks, leaky] } });
      },
    });
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(env.url).origin });
    await showPage(page, 'Diagnostics', 'doctor');
    await page.locator('.doctor__check').first().waitFor();
    await page.click('.pane__actions button[aria-label="Copy report"]');
    await page.locator('.toast', { hasText: 'Report copied' }).waitFor();
    const text = await page.evaluate(() => navigator.clipboard.readText());
    const lines = text.split('\n');
    assert.equal(lines[0], 'QOR diagnostics report');
    assert.equal(lines[1], 'qor version: 1.8.2');
    assert.ok(lines.includes('[fail] agent.codex (outdated:key): Codex uses an old key'), text);
    assert.ok(lines.includes('    Top up in the console'), text);
    assert.ok(lines.includes('[warn] account.env: QOR_API_KEY:qk-[redacted] wins'), text);
    assert.ok(!text.includes('0123456789abcdef'));
    await context.close();
  });
});

describe('models page', () => {
  it('runs a default speed test with every button disabled, then shows the results', async () => {
    const { page, context, errors } = await openPage(env, {
      setup: (fake, fixtures) => {
        let open;
        window.__speedGate = new Promise((resolve) => (open = resolve));
        window.__openSpeedGate = () => open();
        fake.answer('desktop speedtest', { data: fixtures.answers.speedReport, until: window.__speedGate });
      },
    });
    await showPage(page, 'Models', 'models');
    await page.locator('.models__row').first().waitFor();
    assert.equal(await page.locator('.models__summary-line', { hasText: 'billed' }).count(), 1);
    await page.click('.pane__actions button[aria-label="Test the speed of the default models"]');
    await page.locator('.models__summary-line', { hasText: 'Testing the default models' }).waitFor();
    const header = page.locator('.pane__actions button[aria-busy="true"]');
    assert.equal(await header.count(), 1);
    const rowButtons = page.locator('.models__test');
    const count = await rowButtons.count();
    assert.ok(count > 0);
    for (let i = 0; i < count; i++) assert.equal(await rowButtons.nth(i).isDisabled(), true);
    assert.deepEqual(await runsOf(page, 'speedtest'), [['desktop', 'speedtest']]);
    const calls = await page.evaluate(() => window.__QOR_FAKE_BRIDGE__.callsOf('qor').map((c) => c.args));
    assert.equal(calls.find((args) => args.args?.[1] === 'speedtest')?.timeoutMs, 85000);

    await page.evaluate(() => window.__openSpeedGate());
    await page.locator('.models__summary-line', { hasText: '4 models tested' }).waitFor();
    const cell = (model) => page.locator('.models__row', { has: page.locator(`.models__id:text-is("${model}")`) }).first().locator('.models__speed');
    assert.match(await cell('claude-sonnet-4-5').textContent(), /First token 612 ms · 71 tok\/s/);
    assert.match(await cell('gpt-5-codex').textContent(), /^Rate limited/);
    assert.match(await cell('gemini-2.5-pro').textContent(), /^Timed out/);
    for (let i = 0; i < count; i++) assert.equal(await rowButtons.nth(i).isDisabled(), false);
    // Billing was explained by the first test.
    assert.equal(await page.locator('.models__summary-line', { hasText: 'billed' }).count(), 0);
    assert.equal(await page.evaluate(() => localStorage.getItem('qor.speedtest.explained')), '1');
    // The page asks for a favicon the test server does not have.
    assert.deepEqual(errors.filter((e) => !e.includes('404')), []);
    await context.close();
  });
});

describe('model picker', () => {
  it('refuses the current model and a choice the search filtered out', async () => {
    const { page, context } = await openPage(env, {
      setup: (fake, fixtures) => {
        const demo = fixtures.demoOverview;
        const agents = demo.agents.map((agent) => (agent.id === 'claude-code' ? { ...agent, routeId: null } : agent));
        fake.answer('desktop overview', { data: { ...demo, agents } });
      },
    });
    await page.waitForSelector('body[data-ready="true"]');
    await page.click('.rail .nav-row:has(.nav-row__label:text-is("Claude Code"))');
    await page.click('.route--gateway button[aria-label="Change the default model"]');
    const dialog = page.locator('.model-picker');
    await dialog.locator('.model-picker__row').first().waitFor();
    const confirm = dialog.locator('.dialog__actions button', { hasText: 'Use this model' });
    // Each id once, in family order.
    assert.deepEqual(await dialog.locator('.model-picker__id').allTextContents(), ['claude-sonnet-4-5', 'claude-opus-4-1', 'gpt-5-codex', 'gemini-2.5-pro']);
    const current = dialog.locator('.model-picker__row', { hasText: 'claude-sonnet-4-5' });
    assert.match(await current.textContent(), /Current/);
    await current.click();
    assert.equal(await confirm.isDisabled(), true);
    await dialog.locator('.model-picker__row', { hasText: 'gpt-5-codex' }).click();
    assert.equal(await confirm.isDisabled(), false);
    await dialog.locator('.model-picker__search input').fill('claude');
    assert.equal(await confirm.isDisabled(), true);
    await dialog.locator('.model-picker__search input').fill('');
    assert.equal(await confirm.isDisabled(), false);
    await confirm.click();
    await page.locator('.toast', { hasText: 'gpt-5-codex' }).waitFor();
    assert.deepEqual(await runsOf(page, 'set'), [['desktop', 'set', 'claude-code', 'model', 'gpt-5-codex']]);
    assert.equal(await page.locator('.model-picker').count(), 0);
    await context.close();
  });
});

describe('accessibility', () => {
  const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

  async function violations(page) {
    // The page's policy refuses added script tags; the debugging protocol's evaluation is not bound by it.
    await page.evaluate(axeSource);
    return page.evaluate(async () => {
      const result = await window.axe.run(document.querySelector('.main__view'), { runOnly: ['wcag2a', 'wcag2aa'] });
      // Rules that passed show the checker really looked at the page.
      if (result.passes.length === 0) return ['nothing was checked'];
      return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    });
  }

  for (const theme of ['light', 'dark']) {
    it(`both pages pass the WCAG A and AA checks in the ${theme} theme`, async () => {
      const { page, context } = await openPage(env, {
        theme,
        setup: (fake, fixtures) => fake.answer('desktop speedtest', { data: fixtures.answers.speedReport }),
      });
      await showPage(page, 'Diagnostics', 'doctor');
      await page.locator('.doctor__check').first().waitFor();
      assert.deepEqual(await violations(page), []);
      await showPage(page, 'Models', 'models');
      await page.locator('.models__row').first().waitFor();
      await page.click('.pane__actions button[aria-label="Test the speed of the default models"]');
      await page.locator('.models__summary-line', { hasText: '4 models tested' }).waitFor();
      assert.deepEqual(await violations(page), []);
      await context.close();
    });
  }
});
