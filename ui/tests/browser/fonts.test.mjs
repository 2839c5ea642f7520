// The Chinese face in Chromium: its files are declared as the page's text needs them, and the
// characters on screen are drawn from them.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, startBrowser } from './harness.mjs';

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

/** The Chinese face's declared files, and for each Chinese character on the page whether a loaded file of its weight draws it. */
function chineseFaces(page) {
  return page.evaluate(async () => {
    await document.fonts.ready;
    const inRange = (range, code) =>
      range.split(',').some((part) => {
        const [from, to] = part.trim().replace(/^U\+/i, '').split('-');
        const start = Number.parseInt(from.replace(/\?/g, '0'), 16);
        const end = to ? Number.parseInt(to, 16) : Number.parseInt(from.replace(/\?/g, 'f'), 16);
        return code >= start && code <= end;
      });
    const faces = [...document.fonts].filter((face) => face.family === 'MiSans');
    const missing = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const weight = getComputedStyle(node.parentElement).fontWeight;
      for (const char of node.data.match(/[\u4e00-\u9fff]/g) ?? []) {
        const code = char.codePointAt(0);
        const drawn = faces.some((face) => face.status === 'loaded' && inRange(face.unicodeRange, code) && (face.weight === weight || Math.abs(Number(face.weight) - Number(weight)) <= 100));
        if (!drawn) missing.push(`${char}@${weight}`);
      }
    }
    return { declared: faces.length, loaded: faces.filter((face) => face.status === 'loaded').length, missing: [...new Set(missing)] };
  });
}

describe('the Chinese face', () => {
  it('declares only the files the Chinese interface draws, and draws every character from them', async () => {
    const { page, context, errors } = await openPage(env, { language: 'zh-CN' });
    await page.waitForSelector('body[data-ready="true"]');
    await page.waitForFunction(() => [...document.fonts].some((face) => face.family === 'MiSans' && face.status === 'loaded'));
    const faces = await chineseFaces(page);
    assert.deepEqual(faces.missing, []);
    assert.ok(faces.loaded > 0);
    // A few dozen of the three hundred at most: the page's characters, in three weights.
    assert.ok(faces.declared < 100, `${faces.declared} files declared`);
    assert.equal(faces.declared % 3, 0);
    assert.deepEqual(errors.filter((error) => !/404/.test(error)), []);
    await context.close();
  });

  it('declares the files for Chinese text that appears later, in an English window', async () => {
    const { page, context } = await openPage(env, { language: 'en-US' });
    await page.waitForSelector('body[data-ready="true"]');
    // The font sheets come after the first frame.
    await page.waitForFunction(() => document.querySelector('link[href="fonts.css"]') !== null);
    const before = await chineseFaces(page);
    await page.evaluate(() => {
      const note = document.createElement('p');
      note.textContent = '项目文件夹';
      note.style.fontWeight = '600';
      document.querySelector('.screen, main, #root').append(note);
    });
    await page.waitForFunction(() => [...document.fonts].some((face) => face.family === 'MiSans' && face.weight === '600' && face.status === 'loaded'));
    const after = await chineseFaces(page);
    assert.deepEqual(after.missing, []);
    assert.ok(after.declared > before.declared, `${before.declared} -> ${after.declared}`);
    await context.close();
  });
});
