// The real program against a hostile page and runaway tools: every host command fed bad input,
// a tool that lists its descriptors, one that prints without end, and quitting with a run in flight.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, chmodSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDisplay, startApp, waitFor } from './harness.mjs';

let display;

// A tool home whose stable tool is a script newer than the shipped one, so the program keeps it.
function toolHome(dir, body) {
  const home = join(dir, 'home');
  mkdirSync(join(home, 'app'), { recursive: true });
  const tool = join(home, 'app', 'qor');
  writeFileSync(tool, `#!/bin/sh\nif [ "$1" = --version ]; then echo 'qor 99.0.0'; exit 0; fi\n${body}\n`);
  chmodSync(tool, 0o755);
  return home;
}

const TOOL = `case "$1 $2" in
  "desktop models") exec ls /proc/self/fd ;;
  "desktop doctor") exec yes 'a line that never ends its run' ;;
  "desktop connect") sleep 1000 & echo $! > "$QOR_HOME/pids"; echo $$ >> "$QOR_HOME/pids"; wait ;;
  *) echo '{"protocol":11,"ok":true,"data":null}' ;;
esac`;

function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

function status(pid, field) {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith(`${field}:`));
  return Number(line.split(/\s+/)[1]) * 1024;
}

async function start(t) {
  const dir = mkdtempSync(join(tmpdir(), 'qor-hostile-'));
  const app = await startApp({ display: display.display, home: toolHome(dir, TOOL) });
  t.after(async () => {
    await app.stop();
    rmSync(dir, { recursive: true, force: true });
  });
  const main = await app.page('main');
  return { app, main };
}

before(async () => {
  display = await startDisplay();
});

after(() => display?.stop());

test('every host command holds against bad input from the page', async (t) => {
  const { app, main } = await start(t);
  const big = 'x'.repeat(10_000_000);
  const deep = JSON.parse('['.repeat(1500) + ']'.repeat(1500));
  const odd = ['\u0000', 'a\u0000b', '\ud800', '\udfff\ud800', '\uffff', 'é\u0301'];
  const cases = [
    ['qor', {}], ['qor', { args: null }], ['qor', { args: [1] }], ['qor', { args: 'desktop' }],
    ['qor', { args: ['desktop', 'overview'], extra: true }],
    ['qor', { args: ['desktop', 'set', 'a', big] }], ['qor', { args: ['desktop', 'set', 'a'], stdin: big }],
    ['qor', { args: ['desktop', 'overview'], lang: 'en\u0000' }], ['qor', { args: ['desktop', 'overview'], timeoutMs: 1.5 }],
    ['qor', { args: ['desktop', 'overview'], timeoutMs: -1 }], ['qor', { args: ['desktop', 'overview'], timeoutMs: 1e300 }],
    ['qor', { args: deep }], ['qor', { args: ['desktop; rm -rf /', '$(reboot)'] }],
    ...odd.map((s) => ['qor', { args: ['desktop', 'set', s] }]),
    ['qor_stream', { args: ['login', '--json'] }], ['qor_stream', { args: ['login', '--json'], id: deep }],
    ['qor_stream', { args: ['login', '--json'], id: big }],
    ['watch_paths', {}], ['watch_paths', { paths: [big] }], ['watch_paths', { paths: Array(10_000).fill('/tmp/x') }],
    ['watch_paths', { paths: odd }], ['watch_paths', { paths: deep }],
    ['remembered_overview', { extra: deep }],
    ['show_main', { navigation: deep }], ['show_main', { navigation: big }],
    ['hide_popover', { x: 1 }], ['size_popover', { height: 1e300 }], ['size_popover', { height: -5 }],
    ['size_popover', { height: big }],
    ['log_event', { what: big, detail: deep }], ['log_event', { what: '\ud800', detail: big }], ['log_event', { what: 1, detail: null }],
    ['no_such_command', {}], ['', {}], ['fx:opener.open_url', { url: 'file:///etc/passwd' }], ['fx:nope', {}],
  ];
  for (const [command, args] of cases) {
    const r = await main.invoke(command, args);
    assert.ok(typeof r.ok === 'boolean', `${command} settles`);
  }
  // Many calls at once, of every kind but quit.
  const burst = await main.eval(`(async () => {
    const b = window.__QOR_BRIDGE__;
    const calls = [];
    for (let i = 0; i < 200; i += 1) {
      calls.push(b.invoke('qor', { args: ['desktop', 'overview'] }));
      calls.push(b.invoke('log_event', { what: 'burst', detail: i }));
      calls.push(b.invoke('remembered_overview', {}));
      calls.push(b.invoke('size_popover', { height: i }));
      calls.push(b.invoke('qor', { args: i % 2 ? [] : [String(i)] }));
    }
    const settled = await Promise.allSettled(calls);
    return settled.length;
  })()`);
  assert.equal(burst, 1000);
  // Still serving, and the tool was never blamed for the page's input.
  const after = await main.invoke('qor', { args: ['desktop', 'overview'] });
  assert.equal(after.ok, true);
  assert.equal(app.child.exitCode, null);
  assert.ok(!app.log().some((l) => l.what === 'core.invalidate'), 'no input of the page counts as a broken tool');
  const logFile = join(app.home, 'logs', 'desktop.log');
  for (const line of readFileSync(logFile, 'utf8').split('\n').filter(Boolean)) {
    assert.ok(line.length <= 20_000, 'no log line holds a whole 10 MB text');
    JSON.parse(line);
  }
});

test('a tool run gets only standard input, output and error', async (t) => {
  const { app, main } = await start(t);
  const r = await main.invoke('qor', { args: ['desktop', 'models'] });
  assert.equal(r.ok, true, JSON.stringify(r.value));
  // ls lists its own: 0 to 2, and the folder it reads.
  assert.deepEqual(r.value.stdout.trim().split('\n'), ['0', '1', '2', '3']);
});

test('a tool printing without end is stopped with a clear error and the host stays small', async (t) => {
  const { app, main } = await start(t);
  const before = status(app.child.pid, 'VmRSS');
  const r = await main.invoke('qor', { args: ['desktop', 'doctor'] });
  assert.equal(r.ok, false);
  assert.deepEqual(JSON.parse(r.value), { kind: 'overflow', bytes: 32 * 1024 * 1024 });
  const peak = status(app.child.pid, 'VmHWM');
  // Generous: the measured figure is in the issue note; this only catches an unbounded buffer.
  assert.ok(peak - before < 256 * 1024 * 1024, `the host grew by ${Math.round((peak - before) / 1048576)} MiB`);
});

for (const how of ['quit', 'SIGTERM']) {
  test(`ending the program by ${how} while a tool runs leaves no tool behind`, async (t) => {
    const { app, main } = await start(t);
    const pidFile = join(app.home, 'pids');
    await main.eval(`window.__QOR_BRIDGE__.invoke('qor', { args: ['desktop', 'connect', 'x'], timeoutMs: 300000 }).catch(() => null), true`);
    const pids = await waitFor('the tool and its child', () => {
      if (!existsSync(pidFile)) return null;
      const list = readFileSync(pidFile, 'utf8').trim().split('\n').map(Number).filter(Boolean);
      return list.length === 2 ? list : null;
    }, { timeout: 30000 });
    assert.ok(pids.every(alive));
    if (how === 'quit') main.invoke('quit', {}).catch(() => null);
    else app.child.kill('SIGTERM');
    const ended = await app.exited;
    assert.equal(ended.code, 0);
    await waitFor('no tool left', () => pids.every((p) => !alive(p)), { timeout: 10000 });
  });
}
