// Drawing cost of the main window with a large world: an overview of 300 agents drawn in Chromium
// (time from the overview's arrival to the rail and the first agent page on screen, and the time to
// switch to another agent's page), plus the size of the page's script and style sheet; then an agent
// with 2,000 sessions in 300 folders (grouping them, drawing the panel, and redrawing it after a
// click or a reload of the same list).
// Run from the checkout after `npm run build` in ui/:  node bench/ui/draw.mjs [rounds]
// ONLY=agents measures the agents half alone, ONLY=sessions the sessions half alone.
import { existsSync, readFileSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { createRequire } from 'node:module';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage, startBrowser } from '../../ui/tests/browser/harness.mjs';

// esbuild lives with the page's packages.
const { build } = createRequire(join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'ui', 'package.json'))('esbuild');

const rounds = Number(process.argv[2] ?? 5);
const dist = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'ui', 'dist');
const AGENTS = Number(process.env.AGENTS ?? 300);
const ONLY = process.env.ONLY ?? '';
const measureAgents = ONLY === '' || ONLY === 'agents';
const measureSessions = ONLY === '' || ONLY === 'sessions';

/** Runs in the page before its script: 300 agents made from the demo world's, each with its own id. */
function bigWorld(fake, fixtures, count) {
  const demo = fixtures.demoOverview;
  const agents = Array.from({ length: count }, (_, i) => {
    const model = demo.agents[i % demo.agents.length];
    return { ...model, id: `${model.id}-${i}`, name: `${model.name} ${i}` };
  });
  // The overview arrives once the page has settled after its start, and the page notes the moment,
  // so the figure is the drawing alone and not the page's own start-up. Its text is written before
  // that moment, as the tool writes it in a process of its own.
  const stdout = `${window.QorFake.okLine({ ...demo, agents, recents: [] })}\n`;
  fake.answer(
    'desktop overview',
    () =>
      new Promise((resolve) =>
        setTimeout(() => {
          window.__overviewAsked = performance.now();
          resolve({ outcome: { code: 0, stdout, stderr: '' } });
        }, 1500),
      ),
  );
  // The first frame after the agent page has entered the document is when it is on screen: its
  // animation-frame callbacks run before the frame's style and layout, and a resize observer
  // started there is told once the frame is laid out (only its paint follows).
  window.QorProbe.atFirstAgentPageFrame(() => {
    const frame = performance.now();
    const rows = document.querySelectorAll('.rail .nav-row').length;
    const laidOut = new ResizeObserver(() => {
      laidOut.disconnect();
      const at = performance.now();
      window.__drawn = { frame, at, rows, inSight: window.QorProbe.railRowsInSight() };
    });
    laidOut.observe(document.body);
  });
  // The rows out of sight may follow the first frame: the frame with every row laid out.
  const everyRow = new MutationObserver(() => {
    if (document.querySelectorAll('.rail .rail__list .nav-row').length < count) return;
    everyRow.disconnect();
    requestAnimationFrame(() => {
      const laidOut = new ResizeObserver(() => {
        laidOut.disconnect();
        window.__everyRow = performance.now();
        window.__inSightOfAll = window.QorProbe.railRowsInSight();
      });
      laidOut.observe(document.body);
    });
  });
  everyRow.observe(document, { childList: true, subtree: true });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const SESSIONS = Number(process.env.SESSIONS ?? 2000);
const FOLDERS = Number(process.env.FOLDERS ?? 300);

/** 2,000 sessions spread over 300 folders, a few without a time or with a missing folder. */
function bigSessions(count, folders) {
  const base = Date.UTC(2026, 0, 1);
  return Array.from({ length: count }, (_, i) => ({
    id: `s-${i}`,
    title: i % 17 === 0 ? '  ' : `Session ${i}`,
    updatedAt: i % 23 === 0 ? null : new Date(base + ((i * 7919) % 100_000) * 60_000).toISOString(),
    branch: i % 3 === 0 ? `feature/${i}` : null,
    dir: `/Users/demo/code/project-${i % folders}${i % 5 === 0 ? '/' : ''}`,
    blocked: i % 29 === 0 ? 'missing-dir' : null,
    action: i % 4 === 0 ? 'fork' : 'resume',
  }));
}

/** Runs in the page: the sessions answer comes late, and the page notes when it came and when the panel showed. */
function sessionsWorld(fake, fixtures, sessions) {
  // As with the overview: the tool writes its answer in a process of its own, so the text is ready
  // before the moment the page notes, and the figure is the page's work alone.
  const stdout = `${window.QorFake.okLine({ agent: 'claude-code', supported: true, deletable: true, line: 'qor', sessions })}\n`;
  fake.answer('desktop sessions', () => {
    window.__sessionsAsked ??= new Promise((resolve) => setTimeout(resolve, 1500));
    return window.__sessionsAsked.then(() => {
      window.__sessionsAt = performance.now();
      window.__answers = (window.__answers ?? 0) + 1;
      return { outcome: { code: 0, stdout, stderr: '' } };
    });
  });
  const observer = new MutationObserver(() => {
    if (document.querySelectorAll('#sessions .projects__group').length === 0) return;
    observer.disconnect();
    // Style and layout of the new panel, done now instead of at the next frame.
    document.body.getBoundingClientRect();
    window.__panelAt = performance.now();
  });
  observer.observe(document, { childList: true, subtree: true });
}

/**
 * Milliseconds from running `act` in the page until `done` holds and the page is laid out: the
 * script, style and layout work of the change, without waiting for the frame clock.
 */
async function timedInPage(page, act, done) {
  return page.evaluate(
    async ([actText, doneText]) => {
      const ready = new Function(`return (${doneText})`);
      const start = performance.now();
      new Function(actText)();
      while (!ready()) await new Promise((resolve) => setTimeout(resolve, 0));
      document.body.getBoundingClientRect();
      return performance.now() - start;
    },
    [act, done],
  );
}

/** Grouping alone, in node: the sessions model bundled as the page bundles it. */
async function groupingTimes(sessions, times) {
  const settings = JSON.parse(readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'shared', 'build.json'), 'utf8'));
  const bundle = await build({
    define: Object.fromEntries(Object.entries(settings).map(([key, value]) => [`__QOR_BUILD__.${key}`, JSON.stringify(value)])),
    stdin: { contents: "export { sessionsView } from './model/sessions/grouping';", resolveDir: join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'ui'), loader: 'ts' },
    bundle: true,
    write: false,
    format: 'esm',
    platform: 'node',
    logLevel: 'silent',
  });
  const { sessionsView } = await import(`data:text/javascript;base64,${Buffer.from(bundle.outputFiles[0].text).toString('base64')}`);
  const value = { agent: 'claude-code', supported: true, deletable: true, line: 'qor', sessions };
  const results = [];
  for (let i = 0; i < times; i += 1) {
    const start = performance.now();
    const view = sessionsView({ status: 'ready', value: { ...value, sessions: [...sessions] }, at: 0 });
    results.push(performance.now() - start);
    if (view.groups.length !== FOLDERS) throw new Error(`grouped into ${view.groups.length} folders`);
  }
  return results;
}

const env = await startBrowser();
const first = [];
const switches = [];
const firstToFrame = [];
const firstRows = [];
const inSight = [];
const everyRow = [];
const switchesInFrame = [];
const panelFirst = [];
const panelSteps = { open: [], pick: [], moreFirst: [], allFolders: [], reload: [] };
try {
  for (let round = 0; measureAgents && round < rounds; round += 1) {
    const { page, context } = await openPage(env, { setup: bigWorld, arg: AGENTS, width: 1280, height: 900 });
    await page.waitForFunction(() => window.__drawn !== undefined && window.__everyRow !== undefined);
    const drawn = await page.evaluate(() => ({
      ...window.__drawn,
      asked: window.__overviewAsked,
      everyRow: window.__everyRow,
      inSightOfAll: window.__inSightOfAll,
    }));
    // The first frame shows every row the whole rail shows in sight.
    if (drawn.inSight < drawn.inSightOfAll) throw new Error(`the first frame shows ${drawn.inSight} rows in sight, the whole rail ${drawn.inSightOfAll}`);
    first.push(drawn.at - drawn.asked);
    firstToFrame.push(drawn.frame - drawn.asked);
    firstRows.push(drawn.rows);
    inSight.push(drawn.inSight);
    everyRow.push(drawn.everyRow - drawn.asked);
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
    // The same switches, each clicked as a frame starts, timed until that frame (or a later one, if
    // the page came later) is laid out with the new page: the script, style and layout of a switch,
    // without the wait for the frame clock that the figure above adds.
    for (const index of [5, Math.floor(AGENTS / 2) + 1, AGENTS - 11]) {
      const ms = await page.evaluate(async (at) => {
        const row = document.querySelectorAll('.rail__list .nav-row')[at];
        const name = row.querySelector('.nav-row__label').textContent;
        // Resolves once the frame under way is laid out.
        const laidOut = () =>
          new Promise((resolve) => {
            const observer = new ResizeObserver(() => {
              observer.disconnect();
              resolve(performance.now());
            });
            observer.observe(document.body);
          });
        let start = 0;
        let end = await new Promise((resolve) =>
          requestAnimationFrame(() => {
            start = performance.now();
            row.click();
            resolve(laidOut());
          }),
        );
        while (document.querySelector('.pane__name')?.textContent !== name) {
          end = await new Promise((resolve) => requestAnimationFrame(() => resolve(laidOut())));
        }
        return end - start;
      }, index);
      switchesInFrame.push(ms);
    }
    await context.close();
  }
  const sessions = bigSessions(SESSIONS, FOLDERS);
  for (let round = 0; measureSessions && round < rounds; round += 1) {
    const { page, context } = await openPage(env, { setup: sessionsWorld, arg: sessions, width: 1280, height: 900 });
    await page.waitForSelector('body[data-ready="true"]');
    await page.click('.rail .nav-row:has(.nav-row__label:text-is("Claude Code"))');
    await page.waitForFunction(() => window.__panelAt !== undefined, null, { timeout: 60_000 });
    panelFirst.push(await page.evaluate(() => window.__panelAt - window.__sessionsAt));
    panelSteps.open.push(
      await timedInPage(page, "document.querySelector('#sessions .projects__toggle').click()", "document.querySelector('#sessions .sessions__row') !== null"),
    );
    panelSteps.pick.push(
      await timedInPage(page, "document.querySelector('#sessions .sessions__check').click()", "document.querySelector('.sessions__bar') !== null"),
    );
    // Every folder shown: the first frame's share (the click drawn and laid out), then all of them.
    const more = await page.evaluate(async (folders) => {
      const count = () => document.querySelectorAll('#sessions .projects__group').length;
      const before = count();
      const start = performance.now();
      document.querySelector('#sessions .projects__more').click();
      while (count() === before) await new Promise((resolve) => setTimeout(resolve, 0));
      document.body.getBoundingClientRect();
      const first = performance.now() - start;
      while (count() !== folders) await new Promise((resolve) => setTimeout(resolve, 0));
      document.body.getBoundingClientRect();
      return { first, all: performance.now() - start };
    }, FOLDERS);
    panelSteps.moreFirst.push(more.first);
    panelSteps.allFolders.push(more.all);
    // A refresh brings the same list again: grouped anew and drawn with every folder shown,
    // timed from the answer's arrival to the page laid out.
    panelSteps.reload.push(
      await page.evaluate(async () => {
        const before = window.__answers;
        window.__QOR_FAKE_BRIDGE__.emit('qor://changed', null);
        while (window.__answers === before) await new Promise((resolve) => setTimeout(resolve, 0));
        // The answer's way through the loader and the redraw are queued behind it.
        await new Promise((resolve) => setTimeout(resolve, 0));
        document.body.getBoundingClientRect();
        return performance.now() - window.__sessionsAt;
      }),
    );
    await context.close();
  }
} finally {
  await env.close();
}
const grouping = measureSessions ? await groupingTimes(bigSessions(SESSIONS, FOLDERS), Math.max(rounds, 5) * 4) : [];

const size = (file) => {
  const bytes = readFileSync(join(dist, file));
  return { bytes: statSync(join(dist, file)).size, gzip: gzipSync(bytes).length };
};
const js = size('app.js');
const css = size('app.css');
if (measureAgents) {
  console.log(`overview of ${AGENTS} agents, ${rounds} rounds`);
  const figure = (values) => `median ${median(values).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms`;
  console.log(`first draw (overview answered -> first frame with rail and agent page laid out): ${figure(first)}`);
  console.log(`  (overview answered -> that frame starting, before its style and layout): ${figure(firstToFrame)}`);
  console.log(`  rows in that frame: median ${median(firstRows)} (${median(inSight)} of the list in sight); every row laid out: ${figure(everyRow)}`);
  console.log(`switch agent page (click as a frame starts -> frame with the new page laid out): ${figure(switchesInFrame)}`);
  console.log(`  (click -> the frame after the new page showed, with the wait for the frame clock): ${figure(switches)}`);
}
if (measureSessions) {
  console.log(`sessions panel, ${SESSIONS} sessions in ${FOLDERS} folders, ${rounds} rounds`);
  console.log(`  grouping alone (node): median ${median(grouping).toFixed(2)} ms, min ${Math.min(...grouping).toFixed(2)} ms, max ${Math.max(...grouping).toFixed(2)} ms`);
  console.log(`  first draw (answer -> panel laid out): median ${median(panelFirst).toFixed(1)} ms, max ${Math.max(...panelFirst).toFixed(1)} ms`);
  for (const [step, values] of Object.entries(panelSteps)) {
    console.log(`  ${step} (-> laid out): median ${median(values).toFixed(1)} ms, min ${Math.min(...values).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms`);
  }
}
const fonts = existsSync(join(dist, 'fonts.css')) ? size('fonts.css') : null;
console.log(`app.js ${js.bytes} bytes (${js.gzip} gzip), app.css ${css.bytes} bytes (${css.gzip} gzip)` +
  (fonts ? `, fonts.css (after the first frame) ${fonts.bytes} bytes (${fonts.gzip} gzip)` : ''));
