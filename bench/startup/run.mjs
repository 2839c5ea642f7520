// Start-up and memory of the program against the floor (build/bench/qor-floor: one Qt WebEngine window,
// one tiny page from a local scheme), run alternately on one display so both see the same machine.
//   warm first paint  process start -> first contentful paint, profile and tool home kept between runs
//   warm ready        process start -> the frame with the first overview shown (the floor: its first paint)
//   cold first paint  as warm first paint, with a fresh profile every run
//   PSS               whole process tree, 3 s after ready (the program: main window shown, popover page loaded)
// Usage: node bench/startup/run.mjs [runs]   (after scripts/build; runs under its own Xvfb, and its own
// session bus unless DBUS_SESSION_BUS_ADDRESS names one)
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir, loadavg } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import net from 'node:net';
import { childrenOf, repo, program, startDisplay, waitFor } from '../../tests/e2e/harness.mjs';

const CDP = createRequire(join(repo, 'ui', 'package.json'))('chrome-remote-interface');
const runs = Number(process.argv[2] ?? 5);
const floor = process.env.QOR_FLOOR ?? join(repo, 'build', 'bench', 'qor-floor');
for (const bin of [floor, program]) if (!existsSync(bin)) throw new Error(`${bin} is missing: run scripts/build first`);

function treeMemory(pid) {
  let pss = 0;
  const all = [pid, ...childrenOf(pid, { deep: true })];
  for (const p of all) {
    try {
      pss += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {}
  }
  return { pss: pss / 1024, processes: all.length };
}

// A desktop session always has a session bus; without one, the program's tray and menus make the
// bus library try to start one on every start (the floor uses no bus). The bench gives both sides a
// bus of its own when it runs outside a session, as a desktop would.
async function sessionBus() {
  if (process.env.DBUS_SESSION_BUS_ADDRESS) return { address: process.env.DBUS_SESSION_BUS_ADDRESS, stop() {}, own: false };
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((resolve) => {
    let text = '';
    daemon.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    daemon.on('error', () => resolve(null));
    daemon.on('exit', () => resolve(null));
  });
  return { address, stop: () => daemon.kill('SIGTERM'), own: true };
}

async function freePort() {
  return new Promise((res, rej) => {
    const srv = net.createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => res(port));
    });
    srv.on('error', rej);
  });
}

// A page of a running process: the one whose bridge carries this label, or (label null) the only page.
async function pageOf(port, label) {
  return waitFor(`the ${label ?? 'floor'} page`, async () => {
    const list = (await (await fetch(`http://127.0.0.1:${port}/json/list`)).json()).filter((t) => t.type === 'page');
    for (const t of list) {
      // The floor's one page; with an older build of the program as the floor, its main window's.
      if (label === null && (t.url === '' || t.url === 'about:blank')) continue;
      // The protocol's description from the package: fetched from the process, it is a megabyte of
      // text the measured process builds and serves as it starts, and what that leaves on the heap
      // of a process that does not trim its heaps (the floor) counted 2 MiB of PSS.
      const c = await CDP({ host: '127.0.0.1', port, target: t.webSocketDebuggerUrl, local: true });
      const r = await c.Runtime.evaluate({ expression: 'window.__QOR_BRIDGE__ && window.__QOR_BRIDGE__.label', returnByValue: true });
      if (label === null ? r.result.value !== 'popover' : r.result.value === label) return c;
      await c.close();
    }
    return null;
  }, { timeout: 60000, every: 50 });
}

async function evaluate(client, expression) {
  const r = await client.Runtime.evaluate({ expression, awaitPromise: true, returnByValue: true });
  if (r.exceptionDetails) throw new Error(r.exceptionDetails.text);
  return r.result.value;
}

// The page tells when an entry comes (its own observer, buffered): polling it would put a task on
// the measured page's thread every few milliseconds while it starts. Absolute (epoch ms) times.
async function awaitInPage(client, what, body) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), 60000);
  });
  try {
    return await Promise.race([evaluate(client, `new Promise((resolve) => { ${body} })`), late]);
  } finally {
    clearTimeout(timer);
  }
}

const firstPaintOf = (client) =>
  awaitInPage(client, 'first paint', `new PerformanceObserver((list, observer) => {
    for (const e of list.getEntries()) if (e.name === 'first-contentful-paint') { observer.disconnect(); resolve(performance.timeOrigin + e.startTime); }
  }).observe({ type: 'paint', buffered: true });`);

// The first overview is drawn when the frame that holds it is shown: the page names the frame's heading
// for the engine's element timing, which gives the frame's presentation as the floor's first paint is
// given. A build without it is timed by its mark (the frame's start), an older one by body[data-ready]
// (when the page sets it): either stands once a second has passed without the element's entry.
const readyOf = (client) =>
  awaitInPage(client, 'first overview drawn', `let fallback = null;
    const settle = (at) => { if (fallback === null) { fallback = at; setTimeout(() => resolve(fallback), 1000); } };
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) if (e.identifier === 'qor-ready') resolve(performance.timeOrigin + e.renderTime);
    }).observe({ type: 'element', buffered: true });
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) if (e.name === 'qor-ready') settle(performance.timeOrigin + e.startTime);
    }).observe({ type: 'mark', buffered: true });
    const body = () => { if (document.body && document.body.dataset.ready === 'true') settle(Date.now()); };
    new MutationObserver(body).observe(document.documentElement, { attributes: true, subtree: true, attributeFilter: ['data-ready'] });
    body();`);

// One start of one side. `dirs` holds the profile (and tool home) kept between warm runs.
async function once(side, display, bus, dirs, { cold, memory }) {
  const scratch = mkdtempSync(join(tmpdir(), 'qor-bench-'));
  const port = await freePort();
  const started = Date.now();
  const child = spawn(side === 'floor' ? floor : program, [], {
    env: {
      ...process.env,
      DISPLAY: display,
      QOR_HOME: dirs.home,
      QOR_WEB_PROFILE: cold ? join(scratch, 'profile') : dirs.profile,
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      // QOR_BENCH_PROGRAM_FLAGS tries engine flags on the program alone, e.g. on an older build.
      QTWEBENGINE_CHROMIUM_FLAGS: `--disable-gpu ${side === 'program' ? process.env.QOR_BENCH_PROGRAM_FLAGS ?? '' : ''}`.trim(),
      XDG_RUNTIME_DIR: scratch,
      ...(bus ? { DBUS_SESSION_BUS_ADDRESS: bus } : {}),
    },
    stdio: 'ignore',
  });
  const exited = new Promise((res) => child.on('exit', res));
  const clients = [];
  try {
    const main = await pageOf(port, side === 'floor' ? null : 'main');
    clients.push(main);
    const paint = await firstPaintOf(main);
    const result = { paint: paint - started };
    // Where the time goes: the process until the navigation starts, and the page from its
    // response on (a figure without the spread of the process start).
    const nav = await evaluate(main, `(() => { const n = performance.getEntriesByType('navigation')[0];
      return n ? { start: performance.timeOrigin, response: performance.timeOrigin + n.responseEnd } : null; })()`);
    if (nav) Object.assign(result, { navigation: nav.start - started, page: paint - nav.response });
    if (side === 'program') {
      const ready = await readyOf(main);
      result.ready = ready - started;
      if (nav) result.pageReady = ready - nav.response;
    } else {
      result.ready = result.paint;
    }
    if (memory) {
      if (side === 'program') {
        const popover = await pageOf(port, 'popover');
        clients.push(popover);
        await waitFor('popover loaded', () => evaluate(popover, "document.readyState === 'complete'"), { timeout: 60000 });
      }
      // Counted from ready, as the figure is "3 s after ready".
      await sleep(Math.max(0, started + result.ready + 3000 - Date.now()));
      Object.assign(result, treeMemory(child.pid));
    }
    return result;
  } finally {
    for (const c of clients) await c.close().catch(() => {});
    child.kill('SIGTERM');
    const t = setTimeout(() => child.kill('SIGKILL'), 10000);
    await exited;
    clearTimeout(t);
    rmSync(scratch, { recursive: true, force: true });
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const keep = mkdtempSync(join(tmpdir(), 'qor-bench-keep-'));
const dirs = {
  floor: { profile: join(keep, 'floor-profile'), home: join(keep, 'floor-home') },
  program: { profile: join(keep, 'program-profile'), home: join(keep, 'program-home') },
};
const results = { floor: { warm: [], cold: [] }, program: { warm: [], cold: [] } };
const load = [loadavg()[0]];
const display = await startDisplay();
const bus = await sessionBus();
try {
  // An unrecorded warm-up of each side fills the profiles and the file cache, as a new user's second start.
  for (const side of ['floor', 'program']) await once(side, display.display, bus.address, dirs[side], { cold: false, memory: false });
  for (let i = 0; i < runs; i += 1) {
    // Alternate who goes first, so a slow spell of the machine does not land on one side only.
    const order = i % 2 ? ['program', 'floor'] : ['floor', 'program'];
    for (const side of order) results[side].warm.push(await once(side, display.display, bus.address, dirs[side], { cold: false, memory: true }));
    for (const side of order) results[side].cold.push(await once(side, display.display, bus.address, dirs[side], { cold: true, memory: false }));
    load.push(loadavg()[0]);
    process.stderr.write(`run ${i + 1}/${runs} done\n`);
  }
} finally {
  bus.stop();
  display.stop();
  rmSync(keep, { recursive: true, force: true });
}

const rows = [
  ['warm first paint (ms)', (s) => median(results[s].warm.map((r) => r.paint)), 'paint'],
  ['warm ready (ms)', (s) => median(results[s].warm.map((r) => r.ready)), 'paint'],
  ['cold first paint (ms)', (s) => median(results[s].cold.map((r) => r.paint)), 'self'],
  ['PSS 3 s after ready (MiB)', (s) => median(results[s].warm.map((r) => r.pss)), 'self'],
];
const floorPaint = median(results.floor.warm.map((r) => r.paint));
console.log(`runs: ${runs} each, alternating; load average 1 min: ${Math.min(...load).toFixed(1)}-${Math.max(...load).toFixed(1)}`);
console.log(`session bus: ${bus.own ? (bus.address ? "the bench's own" : 'none (dbus-daemon could not start)') : "the session's"}`);
console.log(`processes: floor ${results.floor.warm.at(-1)?.processes}, program ${results.program.warm.at(-1)?.processes}`);
console.log(`${'median'.padEnd(28)}${'floor'.padStart(10)}${'program'.padStart(10)}${'ratio'.padStart(9)}`);
for (const [name, of, against] of rows) {
  const f = of('floor');
  const p = of('program');
  // Ready is measured against the floor's first paint: the floor has nothing more to draw.
  const ratio = p / (against === 'paint' ? floorPaint : f);
  console.log(`${name.padEnd(28)}${f.toFixed(0).padStart(10)}${p.toFixed(0).padStart(10)}${(ratio.toFixed(2) + 'x').padStart(9)}`);
}
const parts = [
  ['navigation start (ms)', 'navigation'],
  ['response -> paint (ms)', 'page'],
  ['response -> ready (ms)', 'pageReady'],
];
console.log('warm first paint, in parts:');
for (const [name, key] of parts) {
  // The floor has no ready of its own: its first paint stands for it.
  const of = (side) => median(results[side].warm.map((r) => r[side === 'floor' && key === 'pageReady' ? 'page' : key]).filter((x) => x !== undefined));
  const [f, p] = ['floor', 'program'].map(of);
  console.log(`  ${name.padEnd(26)}${f.toFixed(0).padStart(10)}${p.toFixed(0).padStart(10)}`);
}
// Every start's figures, for a closer look than the medians give.
if (process.env.QOR_BENCH_RESULTS) writeFileSync(process.env.QOR_BENCH_RESULTS, JSON.stringify(results, null, 1));
