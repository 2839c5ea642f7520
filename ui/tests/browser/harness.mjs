// Shared set-up of the browser tests: serves the built page on 127.0.0.1, starts Debian's Chromium
// headless through playwright-core, and installs the shared fake bridge before the page's script.
import { build } from 'esbuild';
import { createServer } from 'node:http';
import { readFileSync, readdirSync, statSync, existsSync } from 'node:fs';
import { extname, join, dirname, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const ui = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const dist = join(ui, 'dist');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
};

function newest(folder) {
  let latest = 0;
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) latest = Math.max(latest, newest(path));
    else if (!entry.name.includes('.test.')) latest = Math.max(latest, statSync(path).mtimeMs);
  }
  return latest;
}

/** The tests run against ui/dist; a missing or stale build fails loudly instead of testing old code. */
function checkBuild() {
  const bundle = join(dist, 'app.js');
  if (!existsSync(bundle)) throw new Error('ui/dist is missing: run `npm run build` in ui/ first');
  const built = statSync(bundle).mtimeMs;
  const sources = Math.max(...['views', 'model', 'client', 'assets'].map((folder) => newest(join(ui, folder))));
  if (sources > built) throw new Error('ui/dist is older than the sources: run `npm run build` in ui/ first');
}

function serve() {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://127.0.0.1').pathname);
    const file = normalize(join(dist, path === '/' ? 'index.html' : path));
    if (!file.startsWith(dist + sep) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

let fakeBundle;
async function fakeBridgeScript() {
  fakeBundle ??= (
    await build({
      stdin: { contents: "export * from './fakeBridge'; export * as fixtures from './fixtures';", resolveDir: join(ui, 'tests'), loader: 'ts' },
      bundle: true,
      write: false,
      format: 'iife',
      globalName: 'QorFake',
      target: ['chrome102'],
      logLevel: 'silent',
    })
  ).outputFiles[0].text + '\nwindow.QorFake = QorFake;';
  return fakeBundle;
}

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

/** One browser and server for a test file. */
export async function startBrowser() {
  checkBuild();
  const server = await serve();
  const { port } = server.address();
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
  return {
    url: `http://127.0.0.1:${port}/index.html`,
    browser,
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

/**
 * Measures the tests and benches take in the page, as `window.QorProbe`, so they all agree on them.
 * Runs in the page before its script.
 */
function pageProbes() {
  window.QorProbe = {
    /** The rail's agent rows in sight: the list's rows whose box meets the rail's scrolling area. */
    railRowsInSight() {
      const area = document.querySelector('.rail .rail__tools').getBoundingClientRect();
      return [...document.querySelectorAll('.rail .rail__list .nav-row')].filter((row) => {
        const box = row.getBoundingClientRect();
        return box.bottom > area.top && box.top < area.bottom;
      }).length;
    },
    /**
     * Calls `callback` at the start of the first frame after an agent page has entered the document,
     * before that frame's style and layout.
     */
    atFirstAgentPageFrame(callback) {
      const observer = new MutationObserver(() => {
        if (!document.querySelector('.pane.detail .pane__name')) return;
        observer.disconnect();
        requestAnimationFrame(callback);
      });
      observer.observe(document, { childList: true, subtree: true });
    },
  };
}

/**
 * Opens the page with the fake bridge and the probes installed first. `setup` runs in the page
 * before the page's own script, as `setup(fake, fixtures, arg)`: the fake bridge (to script
 * answers), the demo world, and `arg` from the test.
 */
export async function openPage(env, { label = 'main', width = 1200, height = 800, language = 'en-US', theme = null, storage = {}, colorScheme = 'light', setup = null, arg = null, options = {}, beforeLoad = null } = {}) {
  const context = await env.browser.newContext({ viewport: { width, height }, locale: language, colorScheme, reducedMotion: 'reduce' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  const entries = { ...storage, ...(theme ? { 'qor.theme': theme } : {}) };
  await page.addInitScript(await fakeBridgeScript());
  await page.addInitScript(pageProbes);
  await page.addInitScript(
    ({ label, options, entries, setup, arg }) => {
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
      const fake = window.QorFake.createFakeBridge({ ...options, label }).install();
      if (setup) new Function('fake', 'fixtures', 'arg', `(${setup})(fake, fixtures, arg)`)(fake, window.QorFake.fixtures, arg);
    },
    { label, options, entries, setup: setup ? setup.toString() : null, arg },
  );
  // `beforeLoad(page)` may hold back the page's files (routes) before it loads.
  if (beforeLoad) await beforeLoad(page);
  await page.goto(env.url, { waitUntil: beforeLoad ? 'commit' : 'load' });
  return { page, context, errors };
}

/** The fake bridge's recorded tool runs. */
export function toolCalls(page) {
  return page.evaluate(() => window.__QOR_FAKE_BRIDGE__.toolCalls());
}
