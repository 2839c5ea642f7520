// Start-up benchmark: time from process start to the main page's first drawn frame, and the
// memory of the program with all its helper processes a few seconds after both pages loaded.
// Usage: node bench/startup/run.mjs [runs]   (needs a built program; runs under its own Xvfb)
import { readFileSync, readdirSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { startDisplay, startApp, waitFor } from '../../tests/e2e/harness.mjs';

const runs = Number(process.argv[2] ?? 5);

function children(pid) {
  const out = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(name), ...children(Number(name)));
    } catch {}
  }
  return out;
}

function memoryKiB(pid) {
  let rss = 0;
  let pss = 0;
  for (const p of [pid, ...children(pid)]) {
    try {
      const text = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(text)?.[1] ?? 0);
      pss += Number(/^Pss:\s+(\d+)/m.exec(text)?.[1] ?? 0);
    } catch {}
  }
  return { rss, pss, processes: 1 + children(pid).length };
}

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor(s.length / 2)], max: s[s.length - 1] };
};

const display = await startDisplay();
const firstFrame = [];
const ready = [];
const rss = [];
const pss = [];
let processes = 0;
try {
  for (let i = 0; i < runs; i += 1) {
    const started = Date.now();
    const app = await startApp({ display: display.display });
    const main = await app.page('main', { ready: false });
    const paint = await waitFor('first paint', () => main.eval(`(() => {
      const e = performance.getEntriesByName('first-paint')[0] || performance.getEntriesByName('first-contentful-paint')[0];
      return e ? performance.timeOrigin + e.startTime : null;
    })()`), { timeout: 30000, every: 20 });
    await waitFor('main ready', () => main.eval("document.body.dataset.ready === 'true'"), { timeout: 30000, every: 20 });
    const readyAt = Date.now();
    const popover = await app.page('popover', { ready: false });
    await waitFor('popover loaded', () => popover.eval("document.readyState === 'complete'"));
    firstFrame.push(paint - started);
    ready.push(readyAt - started);
    await sleep(3000);
    const m = memoryKiB(app.child.pid);
    rss.push(m.rss / 1024);
    pss.push(m.pss / 1024);
    processes = m.processes;
    await main.close();
    await popover.close();
    await app.stop();
  }
} finally {
  display.stop();
}
const fmt = (o, unit) => `min ${o.min.toFixed(0)}${unit}, median ${o.median.toFixed(0)}${unit}, max ${o.max.toFixed(0)}${unit}`;
console.log(`runs: ${runs}`);
console.log(`process start -> main page first paint: ${fmt(stats(firstFrame), ' ms')}`);
console.log(`process start -> main page drawn its first answer: ${fmt(stats(ready), ' ms')}`);
console.log(`resident memory, ${processes} processes, 3 s after both pages loaded: RSS ${fmt(stats(rss), ' MiB')}; PSS ${fmt(stats(pss), ' MiB')}`);
