// The projects and sessions panel of an agent page in Chromium: continuing, forking and starting
// sessions through the tool, choosing sessions across folders and deleting them.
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

const HOME = '/Users/demo';
const ALPHA = `${HOME}/code/alpha`;
const BETA = `${HOME}/code/beta/`;

/** Claude Code's sessions: two in alpha (one a fork), one in beta; the list is the world's and shrinks on deletion. */
function sessionsWorld(fake, fixtures, { failing }) {
  const world = [
    { id: 'a-1', title: 'Alpha first', updatedAt: '2026-01-10T10:00:00Z', branch: 'main', dir: '/Users/demo/code/alpha', blocked: null, action: 'resume' },
    { id: 'a-2', title: 'Alpha fork', updatedAt: '2026-01-09T10:00:00Z', branch: null, dir: '/Users/demo/code/alpha', blocked: null, action: 'fork' },
    { id: 'b-1', title: 'Beta only', updatedAt: '2026-01-08T10:00:00Z', branch: null, dir: '/Users/demo/code/beta/', blocked: null, action: 'resume' },
  ];
  window.__world = world;
  fake.answer('desktop sessions', () => ({ data: { agent: 'claude-code', supported: true, deletable: true, line: 'qor', sessions: [...window.__world] } }));
  fake.answer('desktop delete-sessions', (args) => {
    const ids = args.filter((a) => a.startsWith('--id=')).map((a) => a.slice(5));
    const results = ids.map((id) => {
      if (failing.includes(id)) return { id, status: 'failed', reason: id === 'a-2' ? 'active' : 'exit-7' };
      window.__world = window.__world.filter((s) => s.id !== id);
      return { id, status: 'deleted', reason: null };
    });
    return { data: { results } };
  });
}

async function claudeCode(page) {
  await page.waitForSelector('body[data-ready="true"]');
  await page.click('.rail .nav-row:has(.nav-row__label:text-is("Claude Code"))');
  await page.waitForSelector('.pane__name:text-is("Claude Code")');
  await page.waitForSelector('#sessions .projects__group');
}

const folder = (page, name) => page.locator('.projects__group', { has: page.locator(`.projects__name:text-is("${name}")`) });
const row = (page, title) => page.locator('.sessions__row', { hasText: title });
const runsOf = async (page, sub) => (await toolCalls(page)).filter((args) => args[0] === 'desktop' && args[1] === sub);

async function pick(page, title) {
  await page.getByRole('checkbox', { name: `Select session ${title}` }).check();
}

describe('sessions panel', () => {
  it('opens a folder, continues a session, forks one and starts a new one through the tool', async () => {
    const { page, context, errors } = await openPage(env, { setup: sessionsWorld, arg: { failing: [] } });
    await claudeCode(page);
    assert.deepEqual(await page.locator('#sessions .projects__name').allTextContents(), ['alpha', 'beta']);
    await folder(page, 'alpha').locator('.projects__toggle').click();
    assert.equal(await folder(page, 'alpha').locator('.projects__toggle').getAttribute('aria-expanded'), 'true');
    assert.equal(await page.locator('.sessions__row').count(), 2);

    const opened = async (count) => page.waitForFunction((n) => window.__QOR_FAKE_BRIDGE__.toolCalls().filter((a) => a[1] === 'open').length === n && !document.querySelector('[aria-busy="true"]'), count);
    await row(page, 'Alpha first').getByRole('button', { name: 'Continue this session' }).click();
    await opened(1);
    // Claude Code runs on the custom route Corp EU, so a fork on the gateway line continues there.
    await row(page, 'Alpha fork').getByRole('button', { name: 'Continue on Corp EU' }).click();
    await opened(2);
    await folder(page, 'alpha').getByRole('button', { name: 'New session in alpha' }).click();
    await opened(3);
    assert.deepEqual(await runsOf(page, 'open'), [
      ['desktop', 'open', 'claude-code', `--dir=${ALPHA}`, '--surface=cli', '--session=a-1'],
      ['desktop', 'open', 'claude-code', `--dir=${ALPHA}`, '--surface=cli', '--session=a-2'],
      ['desktop', 'open', 'claude-code', `--dir=${ALPHA}`, '--surface=cli'],
    ]);
    // The test server has no favicon; anything else the page reports is a fault.
    assert.deepEqual(errors.filter((e) => !e.startsWith('Failed to load resource')), []);
    await context.close();
  });

  it('chooses sessions across two folders and names both in the confirmation', async () => {
    const { page, context } = await openPage(env, { setup: sessionsWorld, arg: { failing: [] } });
    await claudeCode(page);
    await folder(page, 'alpha').locator('.projects__toggle').click();
    await pick(page, 'Alpha first');
    await pick(page, 'Alpha fork');
    await folder(page, 'beta').locator('.projects__toggle').click();
    await pick(page, 'Beta only');
    assert.equal(await page.locator('.sessions__count').textContent(), '3 selected');
    assert.deepEqual(await page.locator('.sessions__badge').allTextContents(), ['2 selected', '1 selected']);
    await page.getByRole('button', { name: 'Delete 3 sessions' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    assert.match(await dialog.textContent(), /Delete 3 Claude Code sessions\?/);
    const where = dialog.getByRole('list', { name: 'Folders' }).locator('li');
    assert.deepEqual(await where.allTextContents(), ['alpha~/code/alpha2 sessions', 'beta~/code/beta/1 session']);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(await runsOf(page, 'delete-sessions'), []);
    await context.close();
  });

  it('deletes with a partial failure, reloads the list and shows why the rest stayed', async () => {
    const { page, context } = await openPage(env, { setup: sessionsWorld, arg: { failing: ['a-2', 'b-1'] } });
    await claudeCode(page);
    await folder(page, 'alpha').locator('.projects__toggle').click();
    await pick(page, 'Alpha first');
    await pick(page, 'Alpha fork');
    await folder(page, 'beta').locator('.projects__toggle').click();
    await pick(page, 'Beta only');
    await page.getByRole('button', { name: 'Delete 3 sessions' }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Delete 3 sessions' }).click();
    const failures = page.locator('.sessions__failures');
    await failures.waitFor();
    assert.deepEqual(await runsOf(page, 'delete-sessions'), [
      ['desktop', 'delete-sessions', 'claude-code', `--dir=${ALPHA}`, '--id=a-1', '--id=a-2', `--dir=${BETA}`, '--id=b-1'],
    ]);
    assert.equal(await failures.getAttribute('role'), 'status');
    assert.equal(await failures.locator('.note').textContent(), '2 sessions could not be deleted:');
    assert.deepEqual(await failures.locator('.sessions__why').allTextContents(), [
      'It is still open in Claude Code',
      'Claude Code did not delete it (exit-7)',
    ]);
    // The list was loaded again before the failures came back: the deleted session is gone, the rest stay chosen.
    assert.equal(await page.locator('.sessions__title:text-is("Alpha first")').count(), 0);
    assert.equal(await page.locator('.sessions__count').textContent(), '2 selected');
    await page.locator('.toast', { hasText: '2 of 3 sessions could not be deleted' }).waitFor();
    await context.close();
  });

  it('keeps a folder its open height when focus and pointer leave it, so the page does not jump under a click', async () => {
    const { page, context } = await openPage(env, { setup: sessionsWorld, arg: { failing: [] } });
    await claudeCode(page);
    await folder(page, 'alpha').locator('.projects__toggle').click();
    await pick(page, 'Alpha first');
    await page.mouse.move(5, 5);
    // Measured in one task: the layout forced right after focus leaves is the one a click would hit.
    const [before, after] = await page.evaluate(() => {
      const group = document.querySelector('#sessions .projects__group');
      const height = () => group.getBoundingClientRect().height;
      const open = height();
      document.activeElement.blur();
      return [open, height()];
    });
    assert.ok(before > 60, `alpha is open (${before}px)`);
    assert.equal(after, before);
    await context.close();
  });

  it('drops a session that vanished after a refresh from the selection', async () => {
    const { page, context } = await openPage(env, { setup: sessionsWorld, arg: { failing: [] } });
    await claudeCode(page);
    await folder(page, 'alpha').locator('.projects__toggle').click();
    await pick(page, 'Alpha first');
    await pick(page, 'Alpha fork');
    assert.equal(await page.locator('.sessions__count').textContent(), '2 selected');
    // Another program removed a session; the tool's folder changes and the page refreshes.
    await page.evaluate(() => {
      window.__world = window.__world.filter((s) => s.id !== 'a-2');
      window.__QOR_FAKE_BRIDGE__.emit('qor://changed', null);
    });
    await page.locator('.sessions__title:text-is("Alpha fork")').waitFor({ state: 'detached' });
    assert.equal(await page.locator('.sessions__count').textContent(), '1 selected');
    assert.deepEqual(await page.locator('.sessions__badge').allTextContents(), ['1 selected']);
    await context.close();
  });

  it('draws every one of many folders when asked, and a far folder shows its tooltip beside its button', async () => {
    const count = 75;
    const manyFolders = (fake, fixtures, total) => {
      const sessions = Array.from({ length: total }, (_, i) => ({
        id: `m-${i}`,
        title: `Many ${i}`,
        updatedAt: new Date(Date.UTC(2026, 0, 1) - i * 60_000).toISOString(),
        branch: null,
        dir: `/Users/demo/code/many-${i}`,
        blocked: null,
        action: 'resume',
      }));
      fake.answer('desktop sessions', { data: { agent: 'claude-code', supported: true, deletable: true, line: 'qor', sessions } });
    };
    const { page, context } = await openPage(env, { setup: manyFolders, arg: count });
    await claudeCode(page);
    await page.getByRole('button', { name: `Show ${count - 8} more folders` }).click();
    await page.waitForFunction((n) => document.querySelectorAll('#sessions .projects__group').length === n, count);
    const names = await page.locator('#sessions .projects__name').allTextContents();
    assert.deepEqual(names, Array.from({ length: count }, (_, i) => `many-${i}`));

    const button = folder(page, `many-${count - 1}`).getByRole('button', { name: `New session in many-${count - 1}` });
    await button.hover();
    const tip = page.locator('.tooltip:not([hidden])', { hasText: `New session in many-${count - 1}` });
    await tip.waitFor();
    const [near, box] = [await button.boundingBox(), await tip.boundingBox()];
    const viewport = page.viewportSize();
    assert.ok(box.width > 0 && box.height > 0);
    assert.ok(box.y >= 0 && box.y + box.height <= viewport.height, `tooltip at ${box.y} in a ${viewport.height} high window`);
    assert.ok(Math.abs(box.y + box.height / 2 - (near.y + near.height / 2)) < near.height + box.height, 'tooltip beside its button');
    await context.close();
  });

  it('asks a signed-out user to sign in before opening a terminal for a launch agent without a route', async () => {
    const { page, context } = await openPage(env, {
      setup: (fake, fixtures) => {
        const base = fixtures.overviews.signedOut;
        const agents = base.agents.map((agent) => (agent.id === 'qwen' ? { ...agent, routeId: null } : agent));
        fake.answer('desktop overview', { data: { ...base, agents } });
        fake.answer('desktop sessions', {
          data: {
            agent: 'qwen',
            supported: true,
            deletable: false,
            line: 'qor',
            sessions: [{ id: 'p-1', title: 'Plan it', updatedAt: '2026-01-10T10:00:00Z', branch: null, dir: '/Users/demo/code/alpha', blocked: null, action: 'resume' }],
          },
        });
      },
    });
    await page.waitForSelector('body[data-ready="true"]');
    await page.click('.rail .nav-row:has(.nav-row__label:text-is("Qwen Code"))');
    await page.waitForSelector('#sessions .projects__group');
    await folder(page, 'alpha').locator('.projects__toggle').click();
    const dialog = page.getByRole('dialog');
    for (const control of [row(page, 'Plan it').getByRole('button', { name: 'Continue this session' }), folder(page, 'alpha').getByRole('button', { name: 'New session in alpha' })]) {
      await control.click();
      await dialog.waitFor();
      assert.match(await dialog.textContent(), /Sign in to QorAI first/);
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
    }
    // The header's split button asks the same.
    await page.locator('.split-button__main').click();
    await dialog.waitFor();
    assert.deepEqual(await runsOf(page, 'open'), []);
    await context.close();
  });

  for (const [theme, language] of [['light', 'en-US'], ['dark', 'zh-CN']]) {
    it(`meets WCAG AA with a folder open, a selection and the confirmation (${theme}, ${language})`, async () => {
      const { page, context } = await openPage(env, { setup: sessionsWorld, arg: { failing: [] }, theme, colorScheme: theme, language });
      await claudeCode(page);
      await folder(page, 'alpha').locator('.projects__toggle').click();
      await page.locator('.sessions__check').first().check();
      // Through the debugging protocol: the page's own policy refuses inline scripts.
      await page.evaluate(axeSource);
      const audit = (selector) =>
        page.evaluate(async (context) => {
          const result = await window.axe.run(context, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa'] } });
          // Rules that found something to check, so an empty audit cannot pass unnoticed.
          const checked = result.passes.length;
          return { checked, violations: result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`) };
        }, selector);
      const panel = await audit('#sessions');
      assert.ok(panel.checked > 5, `only ${panel.checked} rules applied`);
      assert.deepEqual(panel.violations, []);
      await page.locator('.sessions__bar .button--danger').click();
      await page.getByRole('dialog').waitFor();
      assert.deepEqual((await audit('[role="dialog"]')).violations, []);
      await context.close();
    });
  }
});
