// Signing in and out in Chromium over the fake bridge: a browser sign-in abandoned for the key form,
// a failed key sign-in, and a clean-up that fails at its second step and is retried.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { openPage, startBrowser, toolCalls } from './harness.mjs';

const KEY = 'qk-live-5e3f0a9d1c7b2e48';

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

const navRow = (label) => `.nav-row:has(.nav-row__label:text-is("${label}"))`;
const overviewRuns = async (page) => (await toolCalls(page)).filter((args) => args[0] === 'desktop' && args[1] === 'overview').length;

async function openSignIn(page) {
  await page.waitForSelector('body[data-ready="true"]');
  await page.click('.account-banner button:has-text("Sign in")');
  await page.waitForSelector('.login__card');
}

describe('sign-in page', () => {
  it('ignores a late browser success after the user left for the key form', async () => {
    const { page, context, errors } = await openPage(env, {
      setup: (fake, fixtures) => {
        fake.answer('desktop overview', { data: fixtures.overviews.signedOut });
        const held = new Promise((resolve) => {
          window.__finishBrowser = resolve;
        });
        fake.answer(['login', '--json'], (_args, call) => {
          const event = { event: 'authorize', url: 'https://console.qorai.example/authorize?code=LATE-1' };
          queueMicrotask(() => fake.emit('qor://line', { id: call.args.id, line: window.QorFake.okLine(event) }));
          return { data: { envOverride: false }, until: held };
        });
      },
    });
    await openSignIn(page);
    await page.click('button:has-text("Sign in with browser")');
    await page.waitForSelector('.login__waiting');
    await page.locator('a:has-text("Open the authorization page again")').waitFor();
    assert.equal(await page.locator('#login-key').count(), 0, 'the key form waits behind the browser flow');

    await page.click('.login__leave');
    await page.waitForSelector('#login-key');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'login-key');

    const before = await overviewRuns(page);
    await page.evaluate(() => window.__finishBrowser());
    // The tracked run ends with an overview reload: by then the late result has been handled.
    await page.waitForFunction(
      (count) => window.__QOR_FAKE_BRIDGE__.toolCalls().filter((a) => a[0] === 'desktop' && a[1] === 'overview').length > count,
      before,
    );
    await page.evaluate(() => window.__QOR_FAKE_BRIDGE__.settled());
    assert.equal(await page.locator('.login__card').count(), 1, 'still on the sign-in page');
    assert.equal(await page.locator('.toast').count(), 0);
    assert.equal(await page.locator('.login__waiting').count(), 0);
    assert.deepEqual(errors.filter((e) => !e.includes('404')), []);
    await context.close();
  });

  it('shows an insecure authorization address for copying, never as a link', async () => {
    const { page, context } = await openPage(env, {
      setup: (fake, fixtures) => {
        fake.answer('desktop overview', { data: fixtures.overviews.signedOut });
        fake.answer(['login', '--json'], (_args, call) => {
          const event = { event: 'authorize', url: 'http://console.qorai.example/authorize?code=PLAIN' };
          queueMicrotask(() => fake.emit('qor://line', { id: call.args.id, line: window.QorFake.okLine(event) }));
          return { data: { envOverride: false }, until: new Promise(() => undefined) };
        });
      },
    });
    await openSignIn(page);
    await page.click('button:has-text("Sign in with browser")');
    await page.locator('.login__address', { hasText: 'http://console.qorai.example/authorize?code=PLAIN' }).waitFor();
    assert.equal(await page.locator('.login__block a[href^="http:"]').count(), 0);
    await context.close();
  });

  it('empties the key field after a failed key sign-in, marks it invalid and keeps the key out of the page', async () => {
    const { page, context } = await openPage(env, {
      setup: (fake, fixtures) => {
        fake.answer('desktop overview', { data: fixtures.overviews.signedOut });
        fake.answer(['login', '--json', '--with-key'], { error: { code: 'KEY_INVALID', message: 'This API key is not valid' } });
      },
    });
    await openSignIn(page);
    const field = page.locator('#login-key');
    assert.equal(await field.getAttribute('type'), 'password');
    await field.fill(`  ${KEY}  `);
    await page.click('button[aria-label="Show API key"]');
    assert.equal(await field.getAttribute('type'), 'text');
    await field.press('Enter');

    await page.waitForSelector('#login-key[aria-invalid="true"]');
    assert.equal(await field.inputValue(), '');
    assert.equal(await field.getAttribute('type'), 'password', 'the clear display is turned off');
    assert.equal(await field.getAttribute('aria-describedby'), 'login-key-error');
    assert.match(await page.locator('#login-key-error').innerText(), /not valid/);

    const runs = await page.evaluate(() => window.__QOR_FAKE_BRIDGE__.callsOf('qor').map((call) => call.args));
    const login = runs.filter((args) => args.args[0] === 'login');
    assert.deepEqual(
      login.map((args) => [args.args, args.stdin]),
      [[['login', '--json', '--with-key'], KEY]],
    );
    const page_ = await page.evaluate(() => document.documentElement.outerHTML + JSON.stringify({ ...localStorage }));
    assert.ok(!page_.includes(KEY), 'no key in the DOM or the stored state');
    const logged = await page.evaluate(() => JSON.stringify(window.__QOR_FAKE_BRIDGE__.callsOf('log_event')));
    assert.ok(!logged.includes(KEY));

    // A new attempt clears the error once it starts.
    await page.evaluate(() =>
      window.__QOR_FAKE_BRIDGE__.answer(['login', '--json', '--with-key'], { data: { envOverride: false }, until: new Promise(() => undefined) }),
    );
    await field.fill(KEY);
    await page.click('button[type="submit"]');
    await page.waitForSelector('#login-key[disabled]');
    assert.equal(await page.locator('#login-key-error').count(), 0);
    await context.close();
  });
});

describe('clean-up', () => {
  it('disconnects the agent needing no restart first, stops at a failed second step, and a retry finishes', async () => {
    const { page, context } = await openPage(env, {
      setup: (fake, fixtures) => {
        const { claudeCode, claudeDesktop, qwen } = fixtures.agents;
        fake.answer('desktop overview', { data: { ...fixtures.demoOverview, agents: [claudeDesktop, claudeCode, qwen] } });
        fake.answer(['desktop', 'disconnect', 'claude-code'], { data: fixtures.answers.disconnectResult });
        fake.answerOnce(['desktop', 'disconnect', 'claude-desktop'], { error: { code: 'WRITE_FAILED', message: 'Could not write settings.json' } });
        fake.answer(['desktop', 'disconnect', 'claude-desktop'], { data: fixtures.answers.disconnectResult });
      },
    });
    await page.waitForSelector('body[data-ready="true"]');
    await page.click(navRow('Settings'));
    await page.click(navRow('Account'));
    await page.click('.settings--account button:has-text("Clean up")');

    const dialog = page.locator('[role="dialog"]');
    await dialog.waitFor();
    assert.deepEqual(await dialog.locator('.signout__name').allInnerTexts(), ['Claude Code', 'Claude']);
    assert.match(await dialog.innerText(), /Reopen these afterwards for the change to take effect: Claude\./);
    await dialog.locator('button:has-text("Disconnect and clean up")').click();

    await dialog.locator('.dialog__title:text-is("Sign-out stopped")').waitFor();
    const classes = await dialog.locator('.signout__step').evaluateAll((items) => items.map((item) => item.className));
    assert.deepEqual(classes, ['signout__step signout__step--done', 'signout__step signout__step--failed', 'signout__step signout__step--pending']);
    assert.match(await dialog.innerText(), /Could not write settings\.json/);

    await dialog.locator('button:has-text("Retry")').click();
    await dialog.locator('.dialog__title:text-is("All cleaned up")').waitFor();
    const runs = (await toolCalls(page)).filter((args) => args[1] === 'disconnect' || args[0] === 'logout');
    assert.deepEqual(runs, [
      ['desktop', 'disconnect', 'claude-code'],
      ['desktop', 'disconnect', 'claude-desktop'],
      ['desktop', 'disconnect', 'claude-desktop'],
      ['logout', '--json'],
    ]);
    await dialog.locator('button:has-text("Quit QOR")').click();
    await page.waitForFunction(() => window.__QOR_FAKE_BRIDGE__.callsOf('quit').length === 1);
    await context.close();
  });

  for (const { name, overview, signOut, cleanup } of [
    { name: 'a key from the environment offers no sign-out, clean-up stays', overview: 'envUnlimited', signOut: false, cleanup: true },
    { name: 'a saved key offers sign-out', overview: 'demo', signOut: true, cleanup: true },
    { name: 'signed out with nothing connected: clean-up disabled with its reason', overview: 'signedOut', signOut: false, cleanup: false },
  ]) {
    it(name, async () => {
      const { page, context } = await openPage(env, {
        arg: overview,
        setup: (fake, fixtures, which) => {
          fake.answer('desktop overview', { data: { ...fixtures.overviews[which], agents: [fixtures.agents.qwen] } });
        },
      });
      await page.waitForSelector('body[data-ready="true"]');
      await page.click(navRow('Settings'));
      await page.click(navRow('Account'));
      const button = page.locator('.settings--account button:has-text("Clean up")');
      await button.waitFor();
      assert.equal(await page.locator('button[aria-label="Sign out"]').count(), signOut ? 1 : 0);
      assert.equal(await button.isEnabled(), cleanup);
      if (!cleanup) {
        const described = await button.getAttribute('aria-describedby');
        assert.match(await page.locator(`#${described}`).textContent(), /Nothing to clean up/);
        assert.equal(await page.locator('.settings--account button:has-text("Sign in")').count(), 1);
      }
      await context.close();
    });
  }
});

describe('accessibility', () => {
  const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
  const audit = async (page) => {
    await page.evaluate(axeSource);
    return page.evaluate(async () => {
      // The rail belongs to the shell; these pages and their dialogs are what is checked here.
      const result = await window.axe.run({ include: [['.main__content']] }, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa'] } });
      return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    });
  };

  for (const theme of ['light', 'dark']) {
    for (const language of ['en-US', 'zh-CN']) {
      it(`has no WCAG AA violations on the sign-out dialog, the usage page and the sign-in page (${theme}, ${language})`, async () => {
        const { page, context } = await openPage(env, {
          theme,
          language,
          setup: (fake, fixtures) => {
            const { claudeCode, claudeDesktop, kilo } = fixtures.agents;
            fake.answer('desktop overview', { data: { ...fixtures.demoOverview, agents: [claudeDesktop, claudeCode, kilo] } });
            fake.answer(['login', '--json', '--with-key'], { error: { code: 'KEY_INVALID', message: 'invalid' } });
          },
        });
        await page.waitForSelector('body[data-ready="true"]');
        await page.evaluate(() => document.fonts.ready);
        await page.click('.rail [data-icon="gear"]');
        await page.click('.rail [data-icon="user"]');
        await page.click('.settings--account [data-icon="log-out"]');
        await page.waitForSelector('[role="dialog"]');
        assert.deepEqual(await audit(page), []);
        await page.keyboard.press('Escape');
        await page.waitForSelector('[role="dialog"]', { state: 'detached' });
        await page.click('.rail [data-icon="back"]');
        await page.click('.rail [data-icon="bars"]');
        await page.waitForSelector('.usage__tile');
        assert.deepEqual(await audit(page), []);

        // Signed out elsewhere: the banner leads to the sign-in page, here after a refused key.
        await page.evaluate(() => {
          const bridge = window.__QOR_FAKE_BRIDGE__;
          bridge.answer('desktop overview', { data: { ...window.QorFake.fixtures.overviews.signedOut } });
          bridge.emit('qor://changed', null);
        });
        await page.click('.account-banner button');
        await page.fill('#login-key', KEY);
        await page.press('#login-key', 'Enter');
        await page.waitForSelector('#login-key[aria-invalid="true"]');
        assert.deepEqual(await audit(page), []);
        await context.close();
      });
    }
  }
});
