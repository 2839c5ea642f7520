// Drawing cost of the main window with a large world: an overview of 300 agents drawn in Chromium
// (time from the overview's arrival to the rail and the first agent page on screen, and the time to
// switch to another agent's page), plus the size of the page's script and style sheet.
// Run from the checkout after `npm run build` in ui/:  node bench/ui/draw.mjs [rounds]
import { readFileSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage, startBrowser } from '../../ui/tests/browser/harness.mjs';

const rounds = Number(process.argv[2] ?? 5);
const dist = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'ui', 'dist');
const AGENTS = Number(process.env.AGENTS ?? 300);

/** Runs in the page before its script: 300 agents made from the demo world's, each with its own id. */
function bigWorld(fake, fixtures, count) {
  const demo = fixtures.demoOverview;
  const agents = Array.from({ length: count }, (_, i) => {
    const model = demo.agents[i % demo.agents.length];
    return { ...model, id: `${model.id}-${i}`, name: `${model.name} ${i}` };
  });
  // The overview arrives once the page has settled after its start, and the page notes the moment,
  // so the figure is the drawing alone and not the page's own start-up.
  fake.answer(
    'desktop overview',
    () =>
      new Promise((resolve) =>
        setTimeout(() => {
          window.__overviewAsked = performance.now();
          resolve({ data: { ...demo, agents, recents: [] } });
        }, 1500),
      ),
  );
  // The first frame after the agent page has entered the document is when it is on screen.
  const observer = new MutationObserver(() => {
    if (!document.querySelector('.pane.detail .pane__name')) return;
    observer.disconnect();
    requestAnimationFrame(() => {
      window.__drawn = { at: performance.now(), rows: document.querySelectorAll('.rail .nav-row').length };
    });
  });
  observer.observe(document, { childList: true, subtree: true });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const env = await startBrowser();
const first = [];
const switches = [];
try {
  for (let round = 0; round < rounds; round += 1) {
    const { page, context } = await openPage(env, { setup: bigWorld, arg: AGENTS, width: 1280, height: 900 });
    await page.waitForFunction(() => window.__drawn !== undefined);
    const drawn = await page.evaluate(() => ({ ...window.__drawn, asked: window.__overviewAsked }));
    if (drawn.rows < AGENTS) throw new Error(`the rail shows ${drawn.rows} rows`);
    first.push(drawn.at - drawn.asked);
    // Switch to agents of different kinds, far apart in the rail, timed in the page from click to paint.
    for (const index of [4, Math.floor(AGENTS / 2), AGENTS - 10]) {
      const ms = await page.evaluate(async (at) => {
        const row = document.querySelectorAll('.rail__list .nav-row')[at];
        const name = row.querySelector('.nav-row__label').textContent;
        const start = performance.now();
        row.click();
        await new Promise((resolve) => {
          const check = () => (document.querySelector('.pane__name')?.textContent === name ? resolve() : requestAnimationFrame(check));
          check();
        });
        await new Promise((resolve) => requestAnimationFrame(resolve));
        return performance.now() - start;
      }, index);
      switches.push(ms);
    }
    await context.close();
  }
} finally {
  await env.close();
}

const size = (file) => {
  const bytes = readFileSync(join(dist, file));
  return { bytes: statSync(join(dist, file)).size, gzip: gzipSync(bytes).length };
};
const js = size('app.js');
const css = size('app.css');
console.log(`overview of ${AGENTS} agents, ${rounds} rounds`);
console.log(`first draw (overview answered -> rail and agent page painted): median ${median(first).toFixed(1)} ms, max ${Math.max(...first).toFixed(1)} ms`);
console.log(`switch agent page (click -> new page painted): median ${median(switches).toFixed(1)} ms, max ${Math.max(...switches).toFixed(1)} ms`);
console.log(`app.js ${js.bytes} bytes (${js.gzip} gzip), app.css ${css.bytes} bytes (${css.gzip} gzip)`);
