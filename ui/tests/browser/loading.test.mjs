// The loading screen the page's markup holds, drawn before the page's script has arrived: in the
// stored language and theme, allowed by the page's policy, and replaced by the script's own draw.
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

/** Opens the page with app.js held back until `release()`. */
async function withScriptHeld(options) {
  let release;
  const released = new Promise((resolve) => (release = resolve));
  const opened = await openPage(env, {
    ...options,
    beforeLoad: (page) =>
      page.route('**/app.js', async (route) => {
        await released;
        await route.continue();
      }),
  });
  return { ...opened, release };
}

const screen = (page) =>
  page.evaluate(() => ({
    caption: document.querySelector('#root [role="status"]')?.textContent ?? null,
    spinner: document.querySelector('#root .spinner--large') !== null,
    lang: document.documentElement.lang,
    theme: document.documentElement.dataset.theme,
    platform: document.documentElement.dataset.platform,
    children: document.getElementById('root')?.childElementCount ?? -1,
  }));

/** The load state of each face declared for the Chinese caption before the script. */
const captionFaces = (page) =>
  page.evaluate(() => [...document.fonts].filter((face) => face.family === 'MiSans' && face.display === 'block').map((face) => face.status));

describe('loading screen before the script', () => {
  it('is drawn in the stored language and theme on the host\'s platform, and the script takes over', async () => {
    const { page, context, errors, release } = await withScriptHeld({
      storage: { 'qor.language': 'zh' },
      theme: 'dark',
      options: { platform: 'linux' },
    });
    await page.waitForSelector('#root [role="status"]:not(:empty)');
    assert.deepEqual(await screen(page), { caption: '正在读取状态', spinner: true, lang: 'zh', theme: 'dark', platform: 'linux', children: 1 });
    // Drawn in the Chinese face the program ships, not in whatever the system has (or boxes).
    await page.waitForFunction(() => document.fonts.status === 'loaded');
    assert.deepEqual(await captionFaces(page), ['loaded', 'loaded', 'loaded']);
    mkdirSync(out, { recursive: true });
    await page.screenshot({ path: join(out, 'loading-markup-dark-zh.png') });
    release();
    await page.waitForSelector('body[data-ready="true"]');
    await page.waitForSelector('.rail');
    assert.equal(await page.locator('#root .root-screen').count(), 0, 'the markup\'s screen is gone');
    // The page's policy allowed the inline script (a refused one would be reported here).
    assert.deepEqual(errors.filter((e) => !e.includes('404')), []);
    await context.close();
  });

  it('follows the system when nothing is stored', async () => {
    const { page, context, release } = await withScriptHeld({ language: 'en-GB', colorScheme: 'dark' });
    await page.waitForSelector('#root [role="status"]:not(:empty)');
    const shown = await screen(page);
    assert.equal(shown.caption, 'Loading status');
    assert.equal(shown.lang, 'en');
    assert.equal(shown.theme, 'dark');
    // The Chinese caption's face files are declared but not fetched for an English caption.
    await page.waitForFunction(() => document.fonts.status === 'loaded');
    assert.deepEqual(await captionFaces(page), ['unloaded', 'unloaded', 'unloaded']);
    release();
    await context.close();
  });

  it('is taken away in the popover, which draws its own waiting block', async () => {
    const { page, context, release } = await withScriptHeld({ label: 'popover' });
    await page.waitForFunction(() => document.getElementById('root')?.childElementCount === 0);
    release();
    await page.waitForSelector('.popover');
    await context.close();
  });
});
