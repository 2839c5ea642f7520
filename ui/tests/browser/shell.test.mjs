// The main window in Chromium: the rail of the demo world, every kind of agent page, the keyboard,
// both themes and both languages (with screenshots under out/ for a person to look at).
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

async function ready(page) {
  await page.waitForSelector('body[data-ready="true"]');
  await page.waitForSelector('.rail');
}

async function select(page, name) {
  await page.click(`.rail .nav-row:has(.nav-row__label:text-is("${name}"))`);
  await page.waitForSelector(`.pane__name:text-is("${name}")`);
}

describe('main window', () => {
  it('draws the rail of the demo overview in its groups and order', async () => {
    const { page, context, errors } = await openPage(env);
    await ready(page);
    const groups = await page.$$eval('.rail__group', (nodes) =>
      nodes.map((group) => ({
        title: group.querySelector('.rail__group-name')?.textContent,
        count: group.querySelector('.rail__group-count')?.textContent,
        rows: [...group.querySelectorAll('.nav-row__label')].map((label) => label.textContent),
      })),
    );
    assert.deepEqual(
      groups.map((group) => group.title),
      ['Installed', 'Not installed'],
    );
    assert.equal(groups[0].count, String(groups[0].rows.length));
    assert.deepEqual(groups[0].rows.slice(0, 2), ['Claude', 'Codex']);
    assert.equal(groups[0].rows.at(-1), 'Gemini CLI');
    assert.deepEqual(groups[1].rows, ['WorkBuddy', 'DeepSeek', 'Amp']);
    // Repair, changed, outdated and unreadable agents carry a dot; absent ones are dimmed.
    const dots = await page.$$eval('.rail .nav-row__dot', (nodes) => nodes.map((dot) => dot.getAttribute('aria-label')));
    assert.ok(dots.includes('Config issue') && dots.includes('Config outdated') && dots.includes('Config unreadable'));
    assert.equal(await page.locator('.nav-row--dimmed').count(), 3);
    // The balance of the signed-in account sits on the usage row.
    assert.match(await page.textContent('.rail__footer'), /\$\d+/);
    assert.deepEqual(errors.filter((e) => !e.includes('404')), []);
    await context.close();
  });

  it('draws every kind of agent page with its blocks', async () => {
    const { page, context } = await openPage(env);
    await ready(page);
    const expectations = [
      ['Claude Code', 'Connected', ['.routes .route--active', '.detail__versions'], 'Corp EU'],
      ['Codex', 'Config outdated', ['.banner--warning', '.routes'], 'Update'],
      ['Copilot CLI', 'Config issue', ['.banner--warning'], 'Repair'],
      ['Hermes', 'Config changed', ['.banner--warning'], 'Reconnect'],
      ['Kilo Code', 'Connected', ['.banner'], 'Take over'],
      ['OpenCode', 'Original settings', ['.routes'], 'Original'],
      ['Pi', 'Config unreadable', ['.detail__versions'], null],
      ['Qwen Code', 'Ready', ['#launch', '.route--note'], 'Opened from QOR'],
      ['Gemini CLI', 'Config outdated', ['.detail__versions'], 'experimental'],
      ['WorkBuddy', 'Not installed', ['.missing'], 'Download installer'],
      ['DeepSeek', 'Not installed', ['.missing', '#installs'], 'Installations'],
      ['Amp', 'Not supported', ['.banner'], 'cannot'],
    ];
    for (const [name, chip, selectors, text] of expectations) {
      await select(page, name);
      assert.match(await page.textContent('.pane__header .state-chip'), new RegExp(chip), `${name} chip`);
      for (const selector of selectors) assert.ok(await page.$(`.detail ${selector}`), `${name} has ${selector}`);
      if (text) assert.match(await page.textContent('.detail'), new RegExp(text), `${name} mentions ${text}`);
    }
    await context.close();
  });

  it('toggles the rail with the shortcut, and Escape closes a dialog before the settings', async () => {
    const { page, context } = await openPage(env, { width: 1200 });
    await ready(page);
    await page.keyboard.press('Meta+Backslash');
    await page.waitForSelector('.rail--collapsed');
    assert.equal(await page.evaluate(() => localStorage.getItem('qor.rail')), 'collapsed');
    await page.keyboard.press('Meta+Shift+Backslash');
    assert.ok(await page.$('.rail--collapsed'));
    await page.keyboard.press('Meta+Backslash');
    await page.waitForSelector('.rail:not(.rail--collapsed)');

    await page.evaluate(() => window.__QOR_FAKE_BRIDGE__.emit('qor://settings', null, { target: 'main' }));
    await page.waitForSelector('.rail--settings');
    await page.evaluate(() => {
      // A dialog of the page stands open in front of the settings.
      const dialog = document.createElement('div');
      dialog.setAttribute('role', 'dialog');
      dialog.id = 'probe-dialog';
      document.body.appendChild(dialog);
    });
    await page.keyboard.press('Escape');
    assert.ok(await page.$('.rail--settings'), 'the settings stay while a dialog is open');
    await page.evaluate(() => document.getElementById('probe-dialog')?.remove());
    await page.keyboard.press('Escape');
    await page.waitForSelector('.rail:not(.rail--settings)');
    await context.close();
  });

  it('starts a 959 px window with the rail collapsed', async () => {
    const { page, context } = await openPage(env, { width: 959 });
    await ready(page);
    assert.ok(await page.$('.rail--collapsed'));
    await page.setViewportSize({ width: 1100, height: 800 });
    await page.waitForSelector('.rail:not(.rail--collapsed)');
    await context.close();
  });

  it('follows the stored theme and a change made in another window', async () => {
    const { page, context } = await openPage(env, { theme: 'dark' });
    await ready(page);
    assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
    const other = await context.newPage();
    await other.goto(env.url);
    await other.waitForSelector('body[data-ready="true"]');
    await other.evaluate(() => localStorage.setItem('qor.theme', 'light'));
    await page.waitForSelector('html[data-theme="light"]');
    await other.evaluate(() => localStorage.removeItem('qor.theme'));
    await context.close();
  });

  it('takes its screenshots in both themes and both languages', async () => {
    mkdirSync(out, { recursive: true });
    for (const [language, stored] of [
      ['en', 'en'],
      ['zh', 'zh'],
    ]) {
      for (const theme of ['light', 'dark']) {
        const { page, context } = await openPage(env, { theme, storage: { 'qor.language': stored }, width: 1200, height: 780 });
        await ready(page);
        assert.equal(await page.getAttribute('html', 'lang'), language);
        assert.equal(await page.getAttribute('html', 'data-theme'), theme);
        for (const [name, file] of [
          ['Claude Code', 'claude-code'],
          ['Codex', 'codex'],
          ['WorkBuddy', 'workbuddy'],
        ]) {
          const rows = page.locator('.rail .nav-row');
          const count = await rows.count();
          for (let i = 0; i < count; i += 1) {
            const label = await rows.nth(i).locator('.nav-row__label').textContent();
            if (label === name) {
              await rows.nth(i).click();
              break;
            }
          }
          await page.waitForSelector(`.pane__name:text-is("${name}")`);
          await page.evaluate(() => document.fonts.ready);
          await page.screenshot({ path: join(out, `main-${file}-${theme}-${language}.png`) });
        }
        if (language === 'zh') assert.match(await page.textContent('.rail'), /已安装/);
        await context.close();
      }
    }
  });

  it('prepares every size and weight of the rail and the agent pages in its faces before they are drawn', async () => {
    // The strikes the page prepares (text it lays out out of sight), each with whether its face had
    // loaded by then.
    const spy = () => {
      window.__strikes = [];
      new MutationObserver((records) => {
        for (const record of records) {
          for (const node of record.addedNodes) {
            if (node.nodeType !== 1 || node.style.visibility !== 'hidden' || node.style.font === '') continue;
            window.__strikes.push({ font: node.style.font.replaceAll("'", '"'), loaded: document.fonts.check(node.style.font, 'A') });
          }
        }
      }).observe(document, { childList: true, subtree: true });
    };
    for (const language of ['en', 'zh']) {
      const { page, context } = await openPage(env, { setup: spy, storage: { 'qor.language': language } });
      await ready(page);
      const drawn = new Set();
      const rows = page.locator('.rail__list .nav-row');
      for (let i = 0; i < (await rows.count()); i += 1) {
        const name = await rows.nth(i).locator('.nav-row__label').textContent();
        await rows.nth(i).click();
        await page.waitForSelector(`.pane__name:text-is("${name}")`);
        for (const strike of await page.evaluate(() => {
          const found = [];
          const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
          for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
            const element = node.parentElement;
            if (!node.textContent.trim() || element.getClientRects().length === 0) continue;
            const style = getComputedStyle(element);
            found.push(`${style.fontWeight} ${style.fontSize} ${style.fontFamily.split(',')[0].trim()}`);
          }
          return found;
        })) {
          drawn.add(strike);
        }
      }
      const prepared = await page.evaluate(() => window.__strikes);
      assert.ok(prepared.length > 0 && prepared.every((strike) => strike.loaded), JSON.stringify(prepared));
      // Prepared in the whole font list, so a character of another script finds its face as text does.
      const missing = [...drawn].filter((strike) => !prepared.some((p) => p.font.split(',')[0] === strike));
      assert.deepEqual(missing, [], `${language}: drawn in strikes not prepared`);
      await context.close();
    }
  });

  it('rehearses its first view while it waits with nothing remembered, and never shows or runs any of it', async () => {
    const late = (fake, fixtures) => {
      fake.answer('desktop overview', () => new Promise((resolve) => setTimeout(() => resolve({ outcome: { code: 0, stdout: `${window.QorFake.okLine(fixtures.demoOverview)}\n`, stderr: '' } }), 1500)));
    };
    const remembered = JSON.stringify({ protocol: 11, ok: true, data: { agents: [], account: null, recents: [], gatewayHost: 'api.qorai.example', version: '1.8.2' } });
    for (const [what, options, expected] of [
      ['nothing remembered', {}, true],
      ['an overview remembered', { remembered }, false],
    ]) {
      const { page, context, errors } = await openPage(env, { setup: late, options });
      await page.waitForFunction(() => document.querySelector('[role="status"]') || document.body.dataset.ready);
      await page.waitForTimeout(600);
      const rehearsed = await page.evaluate(() => performance.getEntriesByName('qor-rehearsed').length > 0);
      assert.equal(rehearsed, expected, what);
      await page.waitForSelector('.pane__name:text-is("Claude Code")');
      await ready(page);
      assert.equal(await page.evaluate(() => document.body.textContent.includes('Rehearsal')), false, what);
      const runs = await page.evaluate(() => window.__QOR_FAKE_BRIDGE__.toolCalls().map((argv) => argv.join(' ')));
      assert.ok(runs.every((run) => !run.includes('rehearsal')), `${what}: ${runs.join(', ')}`);
      assert.deepEqual(errors.filter((e) => !e.includes('404')), [], what);
      await context.close();
    }
  });

  it('runs the tool and fetches the font sheet once the remembered overview is shown, and at once with nothing remembered', async () => {
    // Each tool run notes when the page asked for it; the remembered overview's frame is timed by
    // the engine's element timing of its heading, as the start-up benchmark times it.
    const timed = (fake, fixtures, remember) => {
      window.__rememberedAt = null;
      if (remember)
        fake.handle('remembered_overview', () => {
          window.__rememberedAt = performance.now();
          return `${window.QorFake.okLine(fixtures.demoOverview)}\n`;
        });
      window.__runsAt = [];
      const invoke = fake.invoke;
      fake.invoke = (command, args) => {
        if (command === 'qor') window.__runsAt.push(performance.now());
        return invoke(command, args);
      };
      window.__shownAt = null;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) if (entry.identifier === 'qor-ready') window.__shownAt ??= entry.renderTime;
      }).observe({ type: 'element', buffered: true });
    };
    const sheetAt = (page) =>
      page.evaluate(() => performance.getEntriesByType('resource').find((entry) => entry.name.endsWith('/fonts.css'))?.startTime ?? null);
    for (const remember of [true, false]) {
      const { page, context, errors } = await openPage(env, { setup: timed, arg: remember });
      await ready(page);
      await page.waitForFunction(() => window.__runsAt.length > 0 && window.__shownAt !== null);
      await page.waitForFunction(() => document.documentElement.dataset.fonts === 'declared');
      const { runsAt, shownAt, rememberedAt } = await page.evaluate(() => ({
        runsAt: window.__runsAt,
        shownAt: window.__shownAt,
        rememberedAt: window.__rememberedAt,
      }));
      const sheet = await sheetAt(page);
      if (remember) {
        // A frame slower to show than the hold's limit (250 ms from the remembered answer) ends it first.
        const heldUntil = Math.min(shownAt, rememberedAt + 250);
        assert.ok(runsAt[0] >= heldUntil, `the first run at ${runsAt[0]} ms, the remembered overview shown at ${shownAt} ms`);
        assert.ok(sheet >= heldUntil, `the font sheet asked at ${sheet} ms, the remembered overview shown at ${shownAt} ms`);
      } else {
        // The window shows the tool's answer: the run comes first.
        assert.ok(runsAt[0] < shownAt, `nothing remembered: the first run at ${runsAt[0]} ms, the answer shown at ${shownAt} ms`);
      }
      assert.deepEqual(errors.filter((e) => !e.includes('404')), [], `remembered: ${remember}`);
      await context.close();
    }
  });

  it('names in its font lists only faces declared so far: its own once their sheet is in', async () => {
    for (const platform of ['linux', 'macos']) {
      let release;
      const released = new Promise((resolve) => (release = resolve));
      const { page, context, errors } = await openPage(env, {
        options: { platform },
        beforeLoad: (page) =>
          page.route('**/fonts.css', async (route) => {
            await released;
            await route.continue();
          }),
      });
      await ready(page);
      const lists = () =>
        page.evaluate(() => ({
          ui: getComputedStyle(document.querySelector('.pane__name')).fontFamily,
          mono: getComputedStyle(document.documentElement).getPropertyValue('--font-mono'),
        }));
      const before = await lists();
      assert.ok(!/Plus Jakarta|IBM Plex/.test(`${before.ui} ${before.mono}`), `${platform}, before the sheet: ${JSON.stringify(before)}`);
      // MiSans is declared from the start (the loading caption's files), so it is named from the start.
      assert.ok(before.ui.startsWith('MiSans'), `${platform}: ${before.ui}`);
      release();
      await page.waitForFunction(() => document.documentElement.dataset.fonts === 'declared');
      const afterSheet = await lists();
      assert.ok(afterSheet.ui.startsWith('"Plus Jakarta Sans", MiSans'), `${platform}, after the sheet: ${afterSheet.ui}`);
      assert.ok(afterSheet.mono.includes('IBM Plex Mono'), `${platform}, after the sheet: ${afterSheet.mono}`);
      assert.deepEqual(errors.filter((e) => !e.includes('404')), [], platform);
      await context.close();
    }
  });

  it('has the Chinese face for every text of its own in before the first answer, in Chinese, and declares none in English', async () => {
    // The overview answers late; by then the page has fetched the faces its own texts need.
    const late = (fake, fixtures) => {
      fake.answer('desktop overview', () => new Promise((resolve) => setTimeout(() => resolve({ outcome: { code: 0, stdout: `${window.QorFake.okLine(fixtures.demoOverview)}\n`, stderr: '' } }), 3000)));
    };
    for (const language of ['zh', 'en']) {
      const { page, context } = await openPage(env, { setup: late, storage: { 'qor.language': language } });
      await page.waitForFunction(() => [...document.fonts].some((face) => face.family.includes('Plus Jakarta') && face.status === 'loaded'));
      await page.evaluate(() => document.fonts.ready);
      const before = await page.evaluate(() => ({
        loading: document.querySelector('[role="status"]')?.textContent,
        // A text of the rail, of an agent page, and a button's, in the weights they are drawn in.
        fits: [400, 500, 600, 700].every((weight) =>
          document.fonts.check(`${weight} 13px ${getComputedStyle(document.documentElement).getPropertyValue('--font-ui')}`, '已安装未安装连接断开修复设置用量诊断模型'),
        ),
        chinese: [...document.fonts].filter((face) => face.family === 'MiSans').map((face) => face.status),
        // Declared Chinese faces that hold one of those characters.
        holding: [...document.fonts].filter((face) => face.family === 'MiSans' && [...'已安装未安装连接断开修复设置用量诊断模型'].some((c) =>
          face.unicodeRange.split(',').some((range) => {
            const [low, high] = range.trim().replace('U+', '').split('-').map((hex) => parseInt(hex, 16));
            return c.charCodeAt(0) >= low && c.charCodeAt(0) <= (high ?? low);
          }))).length,
        ready: document.body.dataset.ready ?? null,
      }));
      assert.equal(before.ready, null, 'the overview has not been drawn yet');
      if (language === 'zh') {
        assert.equal(before.fits, true, `zh: ${before.loading}`);
        assert.ok(before.chinese.includes('loaded'), 'zh: the Chinese files for its own texts are in');
        // The files of the page's own texts, in three weights: a few dozen of the three hundred.
        assert.ok(before.chinese.length < 100, `zh: ${before.chinese.length} Chinese faces declared`);
      } else {
        assert.equal(before.holding, 0, 'en: no Chinese face declared for text it does not draw');
        assert.ok(!before.chinese.includes('loaded'), 'en: and none loaded');
      }
      await context.close();
    }
  });

  it('declares and loads the Chinese face for a Chinese name in an English window, typed or drawn', async () => {
    const { page, context } = await openPage(env, { storage: { 'qor.language': 'en' } });
    await ready(page);
    await page.waitForFunction(() => [...document.fonts].some((face) => face.family.includes('Plus Jakarta') && face.status === 'loaded'));
    const covering = (character) =>
      page.evaluate((c) => {
        const code = c.charCodeAt(0);
        return [...document.fonts].filter((face) => face.family === 'MiSans' && face.unicodeRange.split(',').some((range) => {
          const [low, high] = range.trim().replace('U+', '').split('-').map((hex) => parseInt(hex, 16));
          return code >= low && code <= (high ?? low);
        })).map((face) => `${face.weight} ${face.status}`);
      }, character);
    assert.deepEqual(await covering('鑫'), [], 'not declared before it is drawn');
    await page.evaluate(() => {
      const name = document.createElement('p');
      name.textContent = '鑫';
      name.style.fontWeight = '600';
      document.body.append(name);
    });
    await page.waitForFunction(() => [...document.fonts].some((face) => face.family === 'MiSans' && face.weight === '600' && face.status === 'loaded'));
    assert.deepEqual((await covering('鑫')).sort(), ['400 unloaded', '500 unloaded', '600 loaded']);
    // Typed into a field: declared as it is typed.
    await page.evaluate(() => {
      const field = document.createElement('input');
      field.id = 'typed';
      document.body.append(field);
    });
    assert.deepEqual(await covering('磊'), []);
    await page.locator('#typed').fill('磊');
    assert.equal((await covering('磊')).length, 3);
    await context.close();
  });

  it('draws every rail row in sight of a long rail on its first frame, at any height, language or width', async () => {
    // 300 agents; the first frame after the agent page is in is compared with the rail drawn whole.
    const long = (fake, fixtures) => {
      const demo = fixtures.demoOverview;
      const agents = Array.from({ length: 300 }, (_, i) => ({ ...demo.agents[i % demo.agents.length], id: `${demo.agents[i % demo.agents.length].id}-${i}` }));
      fake.answer('desktop overview', () => ({ outcome: { code: 0, stdout: `${window.QorFake.okLine({ ...demo, agents, recents: [] })}\n`, stderr: '' } }));
      window.QorProbe.atFirstAgentPageFrame(() => {
        window.__first = { inSight: window.QorProbe.railRowsInSight() };
      });
    };
    const cases = [
      { width: 1280, height: 900 },
      { width: 1280, height: 1200 },
      { width: 1280, height: 600 },
      { width: 1280, height: 900, language: 'zh' },
      { width: 900, height: 1000 }, // the rail collapsed, its rows taller
    ];
    for (const { width, height, language = 'en' } of cases) {
      const what = `${width} x ${height}, ${language}`;
      const { page, context } = await openPage(env, { setup: long, width, height, storage: { 'qor.language': language } });
      await page.waitForFunction(() => window.__first !== undefined && document.querySelectorAll('.rail .rail__list .nav-row').length === 300);
      const { first, whole } = await page.evaluate(() => ({ first: window.__first, whole: window.QorProbe.railRowsInSight() }));
      assert.ok(whole > 10, `${what}: ${whole} rows in sight`);
      assert.equal(first.inSight, whole, `${what}: the first frame shows ${first.inSight} rows in sight, the whole rail ${whole}`);
      await context.close();
    }
  });

  it('shows a tooltip on keyboard focus, and Escape hides it before closing the settings', async () => {
    const { page, context } = await openPage(env);
    await ready(page);
    await page.evaluate(() => window.__QOR_FAKE_BRIDGE__.emit('qor://settings', null, { target: 'main' }));
    await page.waitForSelector('.rail--settings');
    // The skip link comes first, then the rail's toggle.
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('skip-link')), true);
    await page.keyboard.press('Tab');
    const tip = page.locator('[role="tooltip"]:not([hidden])');
    await tip.waitFor();
    assert.match(await tip.textContent(), /Collapse sidebar/);
    await page.keyboard.press('Escape');
    await tip.waitFor({ state: 'detached' });
    assert.ok(await page.$('.rail--settings'), 'the first Escape only hid the tooltip');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.rail:not(.rail--settings)');
    await context.close();
  });
});
