// Agent operations from the agent page in Chromium: connect with and without confirmation and its
// undo, the sign-in gate, an install with streamed progress, an uninstall and a failure.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, startBrowser, toolCalls } from './harness.mjs';

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

/** The demo world with Hermes made connectable, asking for confirmation or not. */
function connectable(fake, fixtures, { confirm, signedOut }) {
  const base = signedOut ? fixtures.overviews.signedOut : fixtures.demoOverview;
  const agents = base.agents.map((agent) =>
    agent.id === 'hermes' ? { ...agent, connection: 'available', mode: 'persistent', confirms: { connect: confirm, disconnect: false } } : agent,
  );
  fake.answer('desktop overview', { data: { ...base, agents } });
}

async function showAgent(page, name) {
  await page.waitForSelector('body[data-ready="true"]');
  await page.click(`.rail .nav-row:has(.nav-row__label:text-is("${name}"))`);
  await page.waitForSelector(`.pane__name:text-is("${name}")`);
}

const runsOf = async (page, sub) => (await toolCalls(page)).filter((args) => args[0] === 'desktop' && args[1] === sub);

describe('agent operations', () => {
  it('connects at once, then undoes it from the toast', async () => {
    const { page, context } = await openPage(env, { setup: connectable, arg: { confirm: false } });
    await showAgent(page, 'Hermes');
    // The tool's world after connecting: Hermes is connected, so the undo may disconnect it.
    await page.evaluate(() => {
      const demo = window.QorFake.fixtures.demoOverview;
      const agents = demo.agents.map((agent) => (agent.id === 'hermes' ? { ...agent, connection: 'connected', mode: 'persistent' } : agent));
      window.__QOR_FAKE_BRIDGE__.answer('desktop overview', { data: { ...demo, agents } });
    });
    await page.click('.detail .banner button:has-text("Connect")');
    const toast = page.locator('.toast', { hasText: 'Hermes' });
    await toast.waitFor();
    assert.deepEqual(await runsOf(page, 'connect'), [['desktop', 'connect', 'hermes']]);
    assert.equal(await page.locator('[role="dialog"]').count(), 0);
    await toast.locator('button:has-text("Undo")').click();
    await page.locator('.toast', { hasText: 'Undone' }).waitFor();
    assert.deepEqual(await runsOf(page, 'disconnect'), [['desktop', 'disconnect', 'hermes']]);
    await context.close();
  });

  it('confirms first when the agent asks for it, and offers no undo then', async () => {
    const { page, context } = await openPage(env, { setup: connectable, arg: { confirm: true } });
    await showAgent(page, 'Hermes');
    await page.click('.detail .banner button:has-text("Connect")');
    const dialog = page.locator('[role="dialog"]');
    await dialog.waitFor();
    assert.equal(await dialog.locator('.dialog__title').count(), 1);
    // Cancelling runs nothing.
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(await runsOf(page, 'connect'), []);
    await page.click('.detail .banner button:has-text("Connect")');
    await dialog.locator('.dialog__actions .button--primary').click();
    const toast = page.locator('.toast', { hasText: 'Hermes' });
    await toast.waitFor();
    assert.equal(await toast.locator('button:has-text("Undo")').count(), 0);
    assert.deepEqual(await runsOf(page, 'connect'), [['desktop', 'connect', 'hermes']]);
    await context.close();
  });

  it('asks a signed-out user to sign in instead of connecting', async () => {
    const { page, context } = await openPage(env, { setup: connectable, arg: { confirm: true, signedOut: true } });
    await showAgent(page, 'Hermes');
    // Signed out, the page offers connecting from the gateway row.
    await page.click('.detail .route:has-text("QorAI") .route__control button');
    const dialog = page.locator('[role="dialog"]');
    await dialog.waitFor();
    assert.match(await dialog.textContent(), /Sign in to QorAI first/);
    await dialog.locator('.dialog__actions .button--primary').click();
    await page.waitForSelector('.screen.login');
    assert.deepEqual(await runsOf(page, 'connect'), []);
    await context.close();
  });

  it('installs with streamed progress through to the success toast', async () => {
    const { page, context } = await openPage(env, {
      setup: (fake) => {
        const MB = 1_048_576;
        const at = 1_765_000_000_000;
        fake.answer('desktop install', {
          data: { ok: true, exitCode: 0, handoff: null },
          progress: [
            { type: 'stage', stage: 'download' },
            { type: 'progress', received: 10 * MB, total: 50 * MB, at },
            { type: 'progress', received: 30 * MB, total: 50 * MB, at: at + 2000 },
          ],
        });
      },
    });
    await showAgent(page, 'WorkBuddy');
    // The overview after the install comes late, so the run's last progress stays on screen meanwhile.
    await page.evaluate(() => window.__QOR_FAKE_BRIDGE__.answerOnce('desktop overview', { data: window.QorFake.fixtures.demoOverview, delayMs: 1500 }));
    await page.click('.missing button:has-text("Download")');
    const hint = page.locator('.missing__progress .install__hint');
    await hint.waitFor();
    await page.waitForFunction(() => /30 \/ 50 MB/.test(document.querySelector('.missing__progress .install__hint')?.textContent ?? ''));
    const line = await hint.textContent();
    assert.match(line, /30 \/ 50 MB · 60% · 10\.0 MB\/s · 5 s left/);
    assert.equal(await page.getAttribute('.missing__progress .install__bar', 'value'), String(30 * 1_048_576));
    await page.locator('.toast', { hasText: 'WorkBuddy' }).waitFor();
    const streams = await page.evaluate(() => window.__QOR_FAKE_BRIDGE__.callsOf('qor_stream').map((call) => call.args.args));
    assert.deepEqual(streams, [['desktop', 'install', 'workbuddy']]);
    await context.close();
  });

  it('uninstalls after its dialog', async () => {
    const { page, context } = await openPage(env);
    await showAgent(page, 'Claude Code');
    await page.click('.pane__actions button[aria-label="More actions"]');
    await page.click('[role="menuitem"]:has-text("Uninstall")');
    const dialog = page.locator('[role="dialog"]');
    await dialog.waitFor();
    assert.equal(await dialog.locator('.points__item').count(), 3);
    const confirm = dialog.locator('.dialog__actions .button--danger');
    assert.equal(await confirm.count(), 1);
    await confirm.click();
    await page.locator('.toast', { hasText: 'Claude Code' }).waitFor();
    const streams = await page.evaluate(() => window.__QOR_FAKE_BRIDGE__.callsOf('qor_stream').map((call) => call.args.args));
    assert.equal(streams.length, 1);
    assert.deepEqual(streams[0].slice(0, 3), ['desktop', 'uninstall', 'claude-code']);
    await context.close();
  });

  it('shows a failure on the page until it is dismissed', async () => {
    const { page, context } = await openPage(env, {
      setup: (fake) => fake.answer('desktop connect', { error: { code: 'QOR_CONNECT_FAILED', message: 'the settings file is locked' } }),
    });
    await showAgent(page, 'Kilo Code');
    await page.click('.detail button:has-text("Take over")');
    const alert = page.locator('.detail [role="alert"]');
    await alert.waitFor();
    assert.match(await alert.textContent(), /the settings file is locked/);
    // While failed, the other actions are blocked.
    assert.equal(await page.locator('.detail .banner button:has-text("Take over")').isDisabled(), true);
    await alert.locator('button[aria-label="Dismiss"]').click();
    await alert.waitFor({ state: 'detached' });
    assert.equal(await page.locator('.detail .banner button:has-text("Take over")').isDisabled(), false);
    await context.close();
  });
});
