// The program, installed into a temporary prefix, finds a signed release on a loopback server,
// shows the badge, updates itself with a visible progress bar and comes back at the new version.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmodSync, copyFileSync, createReadStream, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { programsWithHome, repo } from './harness.mjs';

const tests = join(repo, 'build', 'update-test');
const current = join(tests, 'qor-desktop-current');
const newer = join(tests, 'qor-desktop-newer');
const secretKey = join(tests, 'test.key');
const tool = join(repo, 'build', 'resources', 'qor');
const missing = [current, newer, secretKey, tool].filter((f) => !existsSync(f));
const minisign = spawnSync('minisign', ['-v']).status === 0;
const skip = missing.length > 0 ? `not built: ${missing.join(', ')}` : !minisign ? 'minisign is not installed' : false;

let display;
let app;
let server;
let work;
let prefix;
let artifact;
let harness;

const sha = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');
const say = (m) => process.env.QOR_E2E_VERBOSE && console.error('##', m);

before(async () => {
  if (skip) return;
  work = mkdtempSync(join(tmpdir(), 'qor-update-e2e-'));
  // The installed program: the current version with its shipped tool beside it.
  prefix = join(work, 'prefix');
  mkdirSync(join(prefix, 'resources'), { recursive: true });
  copyFileSync(current, join(prefix, 'qor-desktop'));
  chmodSync(join(prefix, 'qor-desktop'), 0o755);
  copyFileSync(tool, join(prefix, 'resources', 'qor'));
  chmodSync(join(prefix, 'resources', 'qor'), 0o755);

  // The release: the newer program, signed by minisign with the key the test programs trust.
  const served = join(work, 'served');
  mkdirSync(served);
  artifact = join(served, 'qor-desktop-0.5.0');
  copyFileSync(newer, artifact);
  const signed = spawnSync('minisign', ['-S', '-s', secretKey, '-m', artifact, '-t', 'qor-desktop 0.5.0'], { input: '' });
  assert.equal(signed.status, 0, String(signed.stderr));
  const signature = readFileSync(`${artifact}.minisig`).toString('base64');

  server = http.createServer((req, res) => {
    if (req.url === '/desktop/alpha/latest.json') {
      const body = JSON.stringify({
        version: '0.5.0',
        notes: '## English\nSigned updates end to end.\n## 中文\n端到端签名更新。',
        pub_date: '2026-12-01T00:00:00Z',
        url: `http://127.0.0.1:${server.address().port}/files/qor-desktop-0.5.0`,
        signature,
      });
      res.writeHead(200, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) });
      res.end(body);
    } else if (req.url === '/files/qor-desktop-0.5.0') {
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': statSync(artifact).size });
      // Paced, so the bar is on screen long enough to be seen; nothing waits on the pace.
      const stream = createReadStream(artifact, { highWaterMark: 1 << 20 });
      stream.on('data', (chunk) => {
        stream.pause();
        res.write(chunk, () => setTimeout(() => stream.resume(), 15));
      });
      stream.on('end', () => res.end());
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

  process.env.QOR_DESKTOP = join(prefix, 'qor-desktop');
  harness = await import(`./harness.mjs?update`);
  display = await harness.startDisplay();
  app = await harness.startApp({
    display: display.display,
    env: { QOR_TEST_UPDATE_ENDPOINT: `http://127.0.0.1:${server.address().port}/desktop/alpha/latest.json`, LANG: 'en_US.UTF-8', QOR_LANG: 'en' },
  });
});

after(async () => {
  if (skip) return;
  for (const pid of programsWithHome(app?.home ?? '')) {
    try { process.kill(pid, 'SIGTERM'); } catch {}
  }
  await app?.stop();
  display?.stop();
  server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

const clickText = (page, selector, text) =>
  page.eval(`(() => {
    const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)});
    if (!el) return false;
    el.click();
    return true;
  })()`);

test('updates itself from a signed release and comes back at the new version', { skip, timeout: 240_000 }, async () => {
  const { waitFor } = harness;
  const installed = join(prefix, 'qor-desktop');
  const before = sha(installed);
  const main = await app.page('main');

  // The first automatic check comes 10 s after start; the badge follows.
  await waitFor('the update badge', () => main.eval(`!!document.querySelector('.nav-row__dot[aria-label="Update available"]')`), { timeout: 60_000, every: 250 });
  say('badge');
  assert.ok(await clickText(main, '.nav-row', 'Settings'));
  await waitFor('the settings rail', () => main.eval(`!!document.querySelector('nav[aria-label="Settings"]')`));
  assert.ok(await main.eval(`!!document.querySelector('nav[aria-label="Settings"] .nav-row__dot[aria-label="Update available"]')`));
  assert.ok(await clickText(main, 'nav[aria-label="Settings"] .nav-row', 'About'));
  await waitFor('the release', () => main.eval(`document.querySelector('.settings__update [role=status]')?.textContent === 'Version 0.5.0 is available'`));
  assert.equal(await main.eval(`document.querySelector('.settings__notes').textContent`), 'Signed updates end to end.');
  // The channel comes from the endpoint the program answers.
  await waitFor('the channel', () => main.eval(`document.querySelector('.settings__channel')?.textContent === 'Alpha'`));

  // Every value the bar shows is recorded as it is drawn.
  await main.eval(`(() => {
    window.__bar = [];
    new MutationObserver(() => {
      const bar = document.querySelector('.settings__progress');
      if (bar && bar.getBoundingClientRect().width > 0) window.__bar.push(Number(bar.getAttribute('value')));
    }).observe(document.body, { subtree: true, childList: true, attributes: true });
    return true;
  })()`);
  assert.ok(await clickText(main, '.settings__update button', 'Download and install'));
  await waitFor('the progress bar', () => main.eval('window.__bar.length > 0'), { timeout: 60_000 });
  const shot = await main.client.Page.captureScreenshot({ format: 'png' });
  writeFileSync(join(repo, 'build', 'update-test', 'downloading.png'), Buffer.from(shot.data, 'base64'));
  await waitFor('the installed release', () => main.eval(`document.querySelector('.settings__update button')?.textContent === 'Restart QOR'`), { timeout: 120_000, every: 200 });
  const bar = await main.eval('window.__bar');
  say(`bar ${bar.length} values, last ${bar[bar.length - 1]}`);
  assert.ok(bar.some((v) => v > 0 && v < 100), `the bar showed progress: ${bar.join(',')}`);
  assert.deepEqual(bar, [...bar].sort((a, b) => a - b));

  // The installed program is now the signed release, byte for byte, and still runnable.
  assert.notEqual(sha(installed), before);
  assert.equal(sha(installed), sha(artifact));
  assert.equal(statSync(installed).mode & 0o777, 0o755);
  assert.deepEqual(readdirSync(prefix).sort(), ['qor-desktop', 'resources']);
  const log = app.log();
  assert.ok(log.some((l) => l.what === 'updater.install' && l.result === 'ok' && l.detail.version === '0.5.0'));

  const oldPid = app.child.pid;
  main.client.Runtime.evaluate({ expression: `[...document.querySelectorAll('.settings__update button')].find((b) => b.textContent === 'Restart QOR').click()` }).catch(() => {});
  const { code } = await app.exited;
  assert.equal(code, 0);
  main.close().catch(() => {});
  const pid = await waitFor('the new program', () => programsWithHome(app.home).find((p) => p !== oldPid), { timeout: 30_000 });
  say(`new program ${pid}`);

  // The new program's page starts its update schedule; its first check runs at the new version and
  // finds nothing newer. (Its remote debugging port is still held by the old program while that one
  // shuts down, so the log is where it shows.)
  await waitFor('the first check of the new version',
    () => app.log().some((l) => l.what === 'updater.check' && l.detail?.current === '0.5.0' && l.detail?.found === null),
    { timeout: 60_000, every: 250 });
  assert.equal(sha(installed), sha(artifact));
  process.kill(pid, 'SIGTERM');
  await waitFor('the new program to end', () => !programsWithHome(app.home).includes(pid), { timeout: 20_000 });
});
