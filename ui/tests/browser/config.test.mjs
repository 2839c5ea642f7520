// The connection settings panel and the change previews in Chromium: reading the panel, changing a
// preference, confirming and dropping a high-risk choice, the pending-changes disclosure and the
// preview inside the connect confirmation.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { openPage, startBrowser, toolCalls } from './harness.mjs';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

async function showAgent(page, name) {
  await page.waitForSelector('body[data-ready="true"]');
  await page.click(`.rail .nav-row:has(.nav-row__label:text-is("${name}"))`);
  await page.waitForSelector(`.pane__name:text-is("${name}")`);
}

const runsOf = async (page, sub) => (await toolCalls(page)).filter((args) => args[0] === 'desktop' && args[1] === sub);

/** Claude Code's configuration: intact, with a high-risk option among its preferences. */
function intactConfig(fake, fixtures) {
  fake.answer('desktop config', { data: fixtures.answers.configIntact });
  fake.answer('desktop set', { data: { conflicts: [] } });
}

describe('connection settings panel', () => {
  it('reads a connected agent\'s panel, summary first and the details once opened', async () => {
    const { page, context, errors } = await openPage(env);
    await showAgent(page, 'Claude Code');
    const panel = page.locator('#config');
    await panel.locator('.config-summary').waitFor();
    assert.equal(await panel.locator('#config-title').textContent(), 'Connection settings');
    const summary = panel.locator('.config-summary > summary');
    assert.match(await summary.textContent(), /QOR changed 4 settings in settings\.json and created 2 files/);
    assert.equal(await panel.locator('.config-summary__body').count(), 0);
    await summary.click();
    const body = panel.locator('.config-summary__body');
    await body.waitFor();
    assert.deepEqual(await body.locator('.config__group-title').allTextContents(), ['Gateway address', 'API key helper', 'Model settings', 'Session identity']);
    assert.deepEqual(await body.locator('.config__badge--warning').allTextContents(), ['Edited', 'Missing', 'Unknown', 'Missing']);
    assert.equal(await body.locator('.config__outdated .config__diff-list li').count(), 3);
    // Home folders are shown as ~, the full path stays in the hover title.
    const backup = body.locator('.config__meta code', { hasText: 'settings.json.bak' });
    assert.equal(await backup.textContent(), '~/.qor/setup/claude-code/settings.json.bak');
    assert.equal(await backup.getAttribute('title'), '/Users/demo/.qor/setup/claude-code/settings.json.bak');
    assert.equal(await panel.locator('select').count(), 3);
    // The harness serves no icon for the tab; anything else going wrong in the page fails the test.
    assert.deepEqual(errors.filter((error) => !error.startsWith('Failed to load resource')), []);
    await context.close();
  });

  it('changes a preference with the keyboard and toasts what changed', async () => {
    const { page, context } = await openPage(env, { setup: intactConfig });
    await showAgent(page, 'Claude Code');
    const select = page.getByRole('combobox', { name: 'Reasoning effort' });
    await select.focus();
    await select.selectOption('low');
    await page.locator('.toast', { hasText: 'Reasoning effort is now Low' }).waitFor();
    assert.deepEqual(await runsOf(page, 'set'), [['desktop', 'set', 'claude-code', 'effort', 'low']]);
    assert.equal(await page.locator('[role="dialog"]').count(), 0);
    await context.close();
  });

  it('confirms a high-risk option before setting it', async () => {
    const { page, context } = await openPage(env, { setup: intactConfig });
    await showAgent(page, 'Claude Code');
    await page.getByRole('combobox', { name: 'Permissions' }).selectOption('bypass');
    const dialog = page.locator('[role="dialog"]');
    await dialog.waitFor();
    assert.equal(await dialog.locator('.dialog__title').textContent(), 'Switch to “Never ask”?');
    assert.deepEqual(await runsOf(page, 'set'), []);
    await dialog.locator('button', { hasText: 'Switch anyway' }).click();
    await page.locator('.toast', { hasText: 'Permissions is now Never ask' }).waitFor();
    assert.deepEqual(await runsOf(page, 'set'), [['desktop', 'set', 'claude-code', 'permissions', 'bypass']]);
    await context.close();
  });

  it('drops a high-risk choice when another operation makes the agent busy', async () => {
    const { page, context } = await openPage(env, {
      setup: (fake, fixtures) => {
        fake.answer('desktop config', { data: fixtures.answers.configIntact });
        let release;
        window.__release = new Promise((resolve) => {
          release = resolve;
        });
        window.__releaseConnect = () => release();
        fake.answer('desktop connect', { data: {}, until: window.__release });
      },
    });
    await showAgent(page, 'Claude Code');
    await page.getByRole('combobox', { name: 'Permissions' }).selectOption('bypass');
    await page.locator('[role="dialog"]').waitFor();
    // A route switch starts behind the dialog (as a shortcut or another control would).
    await page.evaluate(() => document.querySelector('#routes button[aria-label="Switch Claude Code to Lab"]').click());
    await page.locator('[role="dialog"]').waitFor({ state: 'detached' });
    assert.equal(await page.getByRole('combobox', { name: 'Permissions' }).isDisabled(), true);
    await page.evaluate(() => window.__releaseConnect());
    await page.waitForFunction(() => !document.querySelector('select[aria-label="Permissions"]')?.disabled);
    assert.deepEqual(await runsOf(page, 'connect'), [['desktop', 'connect', 'claude-code', '--route=lab']]);
    assert.equal(await page.locator('[role="dialog"]').count(), 0);
    assert.deepEqual(await runsOf(page, 'set'), []);
    await context.close();
  });

  it('keeps the conflicts of a model change in the panel until closed', async () => {
    const { page, context } = await openPage(env, {
      setup: (fake, fixtures) => {
        const demo = fixtures.demoOverview;
        const agents = demo.agents.map((agent) => (agent.id === 'claude-code' ? { ...agent, routeId: null } : agent));
        fake.answer('desktop overview', { data: { ...demo, agents } });
        fake.answer('desktop set', { data: fixtures.answers.setResult });
      },
    });
    await showAgent(page, 'Claude Code');
    await page.click('.route--gateway button[aria-label="Change the default model"]');
    const picker = page.locator('.model-picker');
    await picker.locator('.model-picker__row', { hasText: 'gpt-5-codex' }).click();
    await picker.locator('.dialog__actions button', { hasText: 'Use this model' }).click();
    const banner = page.locator('#config .config__conflicts');
    await banner.waitFor();
    assert.match(await banner.textContent(), /ANTHROPIC_MODEL = claude-3-opus \(An environment variable overrides the model\)/);
    await banner.getByRole('button', { name: 'Close' }).click();
    await banner.waitFor({ state: 'detached' });
    await context.close();
  });

  it('shows a configuration of the wrong shape as a failure with a retry', async () => {
    const { page, context } = await openPage(env, {
      setup: (fake, fixtures) => fake.answerOnce('desktop config', { data: { ...fixtures.answers.config, fields: 'none' } }),
    });
    await showAgent(page, 'Claude Code');
    const banner = page.locator('#config .banner--danger');
    await banner.waitFor();
    await banner.getByRole('button', { name: 'Retry' }).click();
    await page.locator('#config .config-summary').waitFor();
    assert.equal(await page.locator('#config .banner--danger').count(), 0);
    await context.close();
  });
});

describe('accessibility of the opened panel', () => {
  for (const [language, theme] of [['en-US', 'light'], ['zh-CN', 'dark']]) {
    it(`meets WCAG AA in ${language}, ${theme} theme`, async () => {
      const { page, context } = await openPage(env, { language, theme });
      await showAgent(page, 'Claude Code');
      await page.locator('#config .config-summary > summary').click();
      await page.locator('#config .config__raw > summary').click();
      await page.locator('#config .config__raw-list').waitFor();
      // The page's policy refuses injected scripts; the debugging protocol's evaluation is not bound by it.
      await page.evaluate(axeSource);
      const violations = await page.evaluate(async () => {
        const result = await window.axe.run(document.querySelector('#config'), { runOnly: ['wcag2a', 'wcag2aa'] });
        return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
      });
      assert.deepEqual(violations, []);
      await context.close();
    });
  }
});

describe('change previews', () => {
  /** Hermes, connectable and overridden variants of the demo world. */
  function hermesAs(fake, fixtures, arg) {
    const agents = fixtures.demoOverview.agents.map((agent) => (agent.id === 'hermes' ? { ...agent, ...arg } : agent));
    fake.answer('desktop overview', { data: { ...fixtures.demoOverview, agents } });
  }

  it('loads the pending changes at each opening of the disclosure', async () => {
    const { page, context } = await openPage(env, { setup: hermesAs, arg: { connection: 'overridden', confirms: { connect: false, disconnect: false } } });
    await showAgent(page, 'Hermes');
    const disclosure = page.locator('.changes-disclosure');
    await disclosure.waitFor();
    assert.equal((await runsOf(page, 'preview')).length, 0);
    for (const times of [1, 2]) {
      await disclosure.locator('summary').click();
      await disclosure.locator('.changes__file').waitFor();
      assert.equal((await runsOf(page, 'preview')).length, times);
      await disclosure.locator('summary').click();
      await disclosure.locator('.changes').waitFor({ state: 'detached' });
    }
    await context.close();
  });

  it('embeds the preview in the connect confirmation', async () => {
    const { page, context } = await openPage(env, { setup: hermesAs, arg: { connection: 'available', mode: 'persistent', confirms: { connect: true, disconnect: false } } });
    await showAgent(page, 'Hermes');
    // The what-happens summary line names the file once its cached preview is in.
    const line = page.locator('.connect-summary__row .list-row__title');
    await page.waitForFunction(() => !document.querySelector('.connect-summary__row .list-row__title')?.textContent?.includes('Checking'));
    assert.match(await line.textContent(), /settings\.json/);
    await page.click('.detail .banner button:has-text("Connect")');
    const dialog = page.locator('[role="dialog"]');
    await dialog.locator('.changes__file').waitFor();
    assert.equal(await dialog.locator('.changes__file').textContent(), 'Changes ~/.claude/settings.json');
    assert.equal(await dialog.locator('.changes__title--warning').count(), 1);
    await dialog.locator('button', { hasText: 'Cancel' }).click();
    assert.deepEqual(await runsOf(page, 'connect'), []);
    await context.close();
  });
});
