// Starts the real program under its own Xvfb with a temporary tool home and drives its pages
// through the engine's remote debugging.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import net from 'node:net';

export const repo = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const require = createRequire(join(repo, 'ui', 'package.json'));
const CDP = require('chrome-remote-interface');

export const program = process.env.QOR_DESKTOP ?? join(repo, 'build', 'qor-desktop');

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

/** The processes whose parent is `pid`; with `deep`, their descendants too. */
export function childrenOf(pid, { deep = false } = {}) {
  const out = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(name), ...(deep ? childrenOf(Number(name), { deep }) : []));
    } catch {}
  }
  return out;
}

/** Programs running with this tool home, ours or not (a relaunched one is not our child). */
export function programsWithHome(home) {
  const out = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const exe = readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0')[0];
      const env = readFileSync(`/proc/${name}/environ`, 'utf8').split('\0');
      if (exe.endsWith('qor-desktop') && env.includes(`QOR_HOME=${home}`)) out.push(Number(name));
    } catch {}
  }
  return out;
}

export async function waitFor(what, fn, { timeout = 20000, every = 50 } = {}) {
  const until = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await sleep(every);
  }
}

export async function startDisplay() {
  let n = 90 + Math.floor(Math.random() * 400);
  while (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) n += 1;
  const xvfb = spawn('Xvfb', [`:${n}`, '-screen', '0', '1440x900x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  await waitFor('Xvfb', () => existsSync(`/tmp/.X11-unix/X${n}`));
  return { display: `:${n}`, stop: () => xvfb.kill('SIGTERM') };
}

// One running program. `lines` collects its stderr lines; `log()` the parsed JSON log lines.
export async function startApp({ display, home, env = {}, args = [] } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'qor-e2e-'));
  const qorHome = home ?? join(dir, 'home');
  const port = await freePort();
  const child = spawn(program, args, {
    env: {
      ...process.env,
      DISPLAY: display,
      QOR_HOME: qorHome,
      QOR_WEB_PROFILE: join(dir, 'profile'),
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
      XDG_RUNTIME_DIR: dir,
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const lines = [];
  let buffered = '';
  child.stderr.on('data', (chunk) => {
    buffered += chunk.toString('utf8');
    const parts = buffered.split('\n');
    buffered = parts.pop();
    lines.push(...parts);
    if (process.env.QOR_E2E_VERBOSE) for (const p of parts) process.stderr.write(`  | ${p}\n`);
  });
  child.stdout.resume();
  const exited = new Promise((res) => child.on('exit', (code, signal) => res({ code, signal })));
  const app = {
    child, port, dir, home: qorHome, lines, exited,
    log() {
      return lines.filter((l) => l.startsWith('{')).map((l) => { try { return JSON.parse(l); } catch { return null; } }).filter(Boolean);
    },
    async pages() {
      const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      return list.filter((t) => t.type === 'page');
    },
    // A page client for the window with this label.
    async page(label, { ready = true } = {}) {
      const client = await waitFor(`the ${label} page`, async () => {
        for (const t of await app.pages()) {
          const c = await CDP({ host: '127.0.0.1', port, target: t.webSocketDebuggerUrl });
          const r = await c.Runtime.evaluate({ expression: 'window.__QOR_BRIDGE__ && window.__QOR_BRIDGE__.label', returnByValue: true });
          if (r.result.value === label) return c;
          await c.close();
        }
        return null;
      }, { timeout: 30000, every: 200 });
      await client.Runtime.enable();
      const page = pageApi(client);
      if (ready) await waitFor(`${label} ready`, () => page.eval("document.body.dataset.ready === 'true'"), { timeout: 30000, every: 100 });
      return page;
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        const t = setTimeout(() => child.kill('SIGKILL'), 5000);
        await exited;
        clearTimeout(t);
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
  child.on('error', (e) => lines.push(`spawn error: ${e.message}`));
  return app;
}

function pageApi(client) {
  const api = {
    client,
    async eval(expression) {
      const r = await client.Runtime.evaluate({ expression, awaitPromise: true, returnByValue: true });
      if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description ?? r.exceptionDetails.text);
      return r.result.value;
    },
    // Calls a bridge command; answers {ok, value} without throwing.
    invoke(command, args) {
      return api.eval(`window.__QOR_BRIDGE__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)})
        .then(v => ({ ok: true, value: v }), e => ({ ok: false, value: e }))`);
    },
    // Starts recording an event into window.__seen[name]; with a target, only events addressed to it.
    async record(event, target) {
      await api.eval(`(() => {
        window.__seen = window.__seen || {};
        const key = ${JSON.stringify(event + (target ? `@${target}` : ''))};
        window.__seen[key] = [];
        return window.__QOR_BRIDGE__.listen(${JSON.stringify(event)}, p => window.__seen[key].push({ p, t: Date.now() })${target ? `, { target: ${JSON.stringify(target)} }` : ''}).then(() => true);
      })()`);
    },
    seen(event, target) {
      return api.eval(`(window.__seen || {})[${JSON.stringify(event + (target ? `@${target}` : ''))}] || []`);
    },
    close: () => client.close(),
  };
  return api;
}
