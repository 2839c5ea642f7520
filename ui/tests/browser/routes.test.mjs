// The routes page in Chromium: adding a route with fetched models, a failing add that keeps the
// form, and removal after confirmation.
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

async function showRoutes(page) {
  await page.waitForSelector('body[data-ready="true"]');
  await page.click('.rail .nav-row:has(.nav-row__label:text-is("Settings"))');
  await page.click('.rail--settings .nav-row:has(.nav-row__label:text-is("Routes"))');
  await page.waitForSelector('.settings--routes .list-row__title:text-is("Corp EU")');
}

const runsOf = async (page, sub) => (await toolCalls(page)).filter((args) => args[0] === 'route' && args[1] === sub);
const stdinOf = (page, sub) =>
  page.evaluate((sub) => window.__QOR_FAKE_BRIDGE__.calls.filter((c) => Array.isArray(c.args.args) && c.args.args[1] === sub).map((c) => c.args.stdin ?? null), sub);

describe('routes page', () => {
  it('adds a route with fetched models checked B then A, the key only on standard input', async () => {
    const { page, context, errors } = await openPage(env, {
      setup: (fake) => {
        fake.answer('route models', { data: ['model-a', 'model-b'] });
      },
    });
    await showRoutes(page);
    await page.click('button[aria-label="Add route"]');
    const dialog = page.locator('[role="dialog"]');
    await dialog.waitFor();
    const fetch = dialog.locator('button.route-form__fetch');
    assert.equal(await fetch.isDisabled(), true);
    await dialog.locator('input[name="name"]').fill('Relay');
    await dialog.locator('input[name="key"]').fill('sk-relay-secret');
    await dialog.locator('input[name="url"]').fill('https://relay.example/v1');
    await dialog.locator('label:has-text("OpenAI Chat Completions") input').check();
    assert.equal(await dialog.locator('.route-form__status').textContent(), 'Add at least one model, or use only the Anthropic protocol');
    await fetch.click();
    await dialog.locator('.route-form__found').waitFor();
    assert.match(await dialog.locator('.route-form__found legend').textContent(), /Found 2 models/);
    await dialog.locator('.route-form__found label:has-text("model-b") input').check();
    await dialog.locator('.route-form__found label:has-text("model-a") input').check();
    const names = await dialog.locator('.route-form__model input.route-form__input').evaluateAll((inputs) => inputs.map((i) => i.value));
    assert.deepEqual(names, ['model-b', 'model-a']);
    await dialog.locator('.route-form__model').nth(1).locator('input[type="checkbox"]').check();

    await page.evaluate(() => {
      const fixtures = window.QorFake.fixtures;
      window.__QOR_FAKE_BRIDGE__.answer('route', {
        data: [...fixtures.answers.routes, { id: 'relay', name: 'Relay', source: 'manual', protocols: ['chat'], baseUrl: 'https://relay.example/v1' }],
      });
    });
    await dialog.locator('button:has-text("Add route")').click();
    await page.waitForSelector('.settings--routes .list-row__title:text-is("Relay")');
    assert.equal(await page.locator('[role="dialog"]').count(), 0);

    assert.deepEqual(await runsOf(page, 'models'), [['route', 'models', '--json', '--url=https://relay.example/v1']]);
    assert.deepEqual(await runsOf(page, 'add'), [
      ['route', 'add', 'chat', '--json', '--name=Relay', '--url=https://relay.example/v1', '--model=model-b', '--model=model-a', '--long-context=model-a'],
    ]);
    assert.deepEqual(await stdinOf(page, 'add'), ['sk-relay-secret']);
    assert.deepEqual(await stdinOf(page, 'models'), ['sk-relay-secret']);
    const everything = JSON.stringify(await toolCalls(page));
    assert.equal(everything.includes('sk-relay-secret'), false);
    // Nothing of the key stays in the page once the dialog closed.
    assert.equal(await page.evaluate(() => document.body.innerHTML.includes('sk-relay-secret')), false);
    // The test server has no favicon; anything else logged is a fault.
    assert.deepEqual(errors.filter((text) => !text.startsWith('Failed to load resource')), []);
    await context.close();
  });

  it('keeps the form and shows the tool message when adding fails; an address without a scheme is refused in place', async () => {
    const { page, context } = await openPage(env, {
      setup: (fake) => {
        fake.answer('route add', { error: { code: 'QOR_ROUTE_EXISTS', message: 'A route named Corp EU already exists', hint: 'Choose another name' } });
      },
    });
    await showRoutes(page);
    await page.click('button[aria-label="Add route"]');
    const dialog = page.locator('[role="dialog"]');
    await dialog.locator('input[name="name"]').fill('Corp EU');
    await dialog.locator('input[name="key"]').fill('sk-1');
    await dialog.locator('input[name="url"]').fill('relay.example/v1');
    await dialog.locator('label:has-text("Anthropic Messages") input').check();
    const add = dialog.locator('button:has-text("Add route")');
    assert.equal(await add.isDisabled(), true);
    assert.equal(await dialog.locator('.route-form__problem').textContent(), 'Enter an address that starts with http:// or https://');
    await dialog.locator('input[name="url"]').fill('https://relay.example/v1');
    await add.click();
    const alert = dialog.locator('.route-form__status[role="alert"]');
    await alert.waitFor();
    assert.match(await alert.textContent(), /already exists/);
    assert.equal(await dialog.locator('input[name="name"]').inputValue(), 'Corp EU');
    assert.equal(await dialog.locator('input[name="url"]').inputValue(), 'https://relay.example/v1');
    // Escape closes the form again once nothing runs.
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('[role="dialog"]').count(), 0);
    await context.close();
  });

  it('removes a route after confirmation and reloads the list', async () => {
    const { page, context } = await openPage(env);
    await showRoutes(page);
    const row = page.locator('.list-row', { has: page.locator('.list-row__title:text-is("Lab")') });
    await row.hover();
    await row.locator('button[aria-label="Remove Lab"]').click();
    const dialog = page.locator('[role="dialog"]');
    assert.equal(await dialog.locator('.dialog__title').textContent(), 'Remove the route Lab?');
    await page.evaluate(() => {
      const routes = window.QorFake.fixtures.answers.routes.filter((route) => route.id !== 'lab');
      window.__QOR_FAKE_BRIDGE__.answer('route', { data: routes });
    });
    await dialog.locator('button:has-text("Remove")').click();
    await page.waitForSelector('.settings--routes .list-row__title:text-is("Lab")', { state: 'detached' });
    assert.deepEqual(await runsOf(page, 'remove'), [['route', 'remove', 'lab', '--json']]);
    await context.close();
  });
});
