// Leak census and runaway-output memory of the real program.
// 1. 200 tool runs and 50 streams through the page, then the host's open files, child processes,
//    threads and PSS against before.
// 2. A tool that prints without end, through `qor` (stopped at the output limit) and through
//    `qor_stream` (stopped after a fixed number of lines), with the host's peak memory.
// Usage: node bench/census/run.mjs [runs] [streams]   (needs a built program; runs under its own Xvfb)
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { childrenOf, startDisplay, startApp } from '../../tests/e2e/harness.mjs';

const runs = Number(process.argv[2] ?? 200);
const streams = Number(process.argv[3] ?? 50);
const FLOOD_LINES = 3_000_000;

// The stable tool is this script (newer than the shipped one, so it is kept).
const TOOL = `#!/bin/sh
if [ "$1" = --version ]; then echo 'qor 99.0.0'; exit 0; fi
case "$1 $2" in
  "desktop doctor") exec yes 'a line that never ends its run' ;;
  "desktop install") yes '{"protocol":11,"ok":true,"data":{"type":"output","line":"x"}}' | head -n ${FLOOD_LINES}
    echo '{"protocol":11,"ok":true,"data":{"ok":true,"exitCode":0,"handoff":null}}' ;;
  "login --json") i=0; while [ $i -lt 20 ]; do echo '{"protocol":11,"ok":true,"data":{"event":"opened","url":"https://x.example"}}'; i=$((i+1)); done
    echo '{"protocol":11,"ok":true,"data":{}}' ;;
  *) echo '{"protocol":11,"ok":true,"data":null}' ;;
esac
`;

function census(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (text, name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(text)?.[1] ?? 0);
  return {
    files: readdirSync(`/proc/${pid}/fd`).length,
    threads: readdirSync(`/proc/${pid}/task`).length,
    children: childrenOf(pid).length,
    pssMiB: Math.round(field(rollup, 'Pss') / 1024),
    rssMiB: Math.round(field(status, 'VmRSS') / 1024),
    peakMiB: Math.round(field(status, 'VmHWM') / 1024),
  };
}

async function settled(pid) {
  // Pool threads idle out after 30 s; wait for that, then measure.
  await sleep(35_000);
  return census(pid);
}

const display = await startDisplay();
const dir = mkdtempSync(join(tmpdir(), 'qor-census-'));
const home = join(dir, 'home');
mkdirSync(join(home, 'app'), { recursive: true });
writeFileSync(join(home, 'app', 'qor'), TOOL);
chmodSync(join(home, 'app', 'qor'), 0o755);
const app = await startApp({ display: display.display, home });
try {
  const main = await app.page('main');
  const pid = app.child.pid;
  await main.invoke('qor', { args: ['desktop', 'overview'] });
  const before = await settled(pid);

  const t0 = Date.now();
  await main.eval(`(async () => {
    const b = window.__QOR_BRIDGE__;
    for (let i = 0; i < ${runs}; i += 10)
      await Promise.all(Array.from({ length: 10 }, () => b.invoke('qor', { args: ['desktop', 'overview'] })));
    for (let i = 0; i < ${streams}; i += 5)
      await Promise.all(Array.from({ length: 5 }, (_, k) => b.invoke('qor_stream', { args: ['login', '--json'], id: 'c' + i + '-' + k })));
    return true;
  })()`);
  const ranMs = Date.now() - t0;
  const afterRuns = await settled(pid);

  // Runaway output through qor: stopped at the limit.
  const floodStart = census(pid);
  const flood = await main.invoke('qor', { args: ['desktop', 'doctor'] });
  const floodEnd = census(pid);

  // A stream of millions of lines while the page counts them and answers a timer.
  const streamed = await main.eval(`(async () => {
    const b = window.__QOR_BRIDGE__;
    let lines = 0, events = 0, worstGap = 0, last = performance.now();
    const tick = setInterval(() => { const now = performance.now(); worstGap = Math.max(worstGap, now - last); last = now; }, 10);
    const off = await b.listen('qor://line', (p) => { if (p.id === 'flood') { events += 1; lines += (p.lines || [p.line]).length; } });
    const t = performance.now();
    const r = await b.invoke('qor_stream', { args: ['desktop', 'install', 'x'], id: 'flood' }).then((v) => 'ok', (e) => String(e));
    clearInterval(tick);
    off();
    return { r, lines, events, seconds: (performance.now() - t) / 1000, worstTimerGapMs: Math.round(worstGap) };
  })()`);
  const streamEnd = census(pid);
  const afterFlood = await settled(pid);

  console.log(JSON.stringify({
    runs, streams, ranMs,
    before, afterRuns,
    qorFlood: { answer: flood.value, hostRssBeforeMiB: floodStart.rssMiB, hostRssAfterMiB: floodEnd.rssMiB, hostPeakMiB: floodEnd.peakMiB },
    streamFlood: { linesPrinted: FLOOD_LINES, ...streamed, hostRssAfterMiB: streamEnd.rssMiB, hostPeakMiB: streamEnd.peakMiB },
    afterFlood,
  }, null, 1));
} finally {
  await app.stop();
  display.stop();
  rmSync(dir, { recursive: true, force: true });
}
