// The real program under Xvfb: the bridge, every host command from both windows, the popover,
// the page's security policy and the window grants.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startDisplay, startApp, waitFor, program } from './harness.mjs';

let display;
let app;
let main;
let popover;

// A second launch with the same tool home talks to the running program and exits.
function secondLaunch(args) {
  return spawnSync(program, args, {
    env: { ...process.env, DISPLAY: display.display, QOR_HOME: app.home, XDG_RUNTIME_DIR: app.dir, QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu' },
    timeout: 20000,
  });
}

before(async () => {
  display = await startDisplay();
  app = await startApp({ display: display.display });
  main = await app.page('main');
  popover = await app.page('popover', { ready: false });
  await waitFor('popover bridge ready', () => popover.eval('window.__QOR_BRIDGE__.ready.then(() => true)'));
});

after(async () => {
  await main?.close().catch(() => {});
  await popover?.close().catch(() => {});
  await app?.stop();
  display?.stop();
});

test('each page knows its window label', async () => {
  assert.equal(await main.eval('window.__QOR_BRIDGE__.label'), 'main');
  assert.equal(await popover.eval('window.__QOR_BRIDGE__.label'), 'popover');
});

test('the bridge refuses bad arguments and unknown commands before any work', async () => {
  const cases = [
    ['size_popover', { height: '300' }, /height/],
    ['size_popover', {}, /height/],
    ['qor', { args: 'route' }, /args/],
    ['qor', { args: ['route'], timeoutMs: -5 }, /timeoutMs/],
    ['qor_stream', { args: ['route'] }, /id/],
    ['watch_paths', { paths: [1] }, /paths/],
    ['log_event', { what: 'x' }, /detail/],
    ['no_such_command', {}, /not found/],
  ];
  for (const page of [main, popover]) {
    for (const [command, args, text] of cases) {
      const r = await page.invoke(command, args);
      assert.equal(r.ok, false, `${command} ${JSON.stringify(args)}`);
      assert.match(String(r.value), text);
    }
  }
});

test('tool commands answer an outcome or a classified refusal', async () => {
  for (const page of [main, popover]) {
    const ok = await page.invoke('qor', { args: ['route', '--json'] });
    assert.equal(ok.ok, true, JSON.stringify(ok.value));
    assert.equal(typeof ok.value.stdout, 'string');
    assert.equal(typeof ok.value.stderr, 'string');
    assert.deepEqual(Object.keys(ok.value), ['code', 'stdout', 'stderr']);
    const refused = await page.invoke('qor', { args: ['route', 'x'] });
    assert.equal(refused.ok, false);
    const err = JSON.parse(refused.value);
    assert.equal(Object.keys(err)[0], 'kind');
    assert.equal(err.kind, 'rejected');
  }
  // Uninstalling is refused from the popover only.
  const fromPopover = await popover.invoke('qor_stream', { args: ['desktop', 'uninstall', 'codex'], id: 'u1' });
  assert.equal(fromPopover.ok, false);
  assert.equal(JSON.parse(fromPopover.value).kind, 'rejected');
});

test('qor_stream lines arrive before the answer and carry their own stream id', async () => {
  await main.record('qor://line');
  await popover.record('qor://line');
  const r = await main.eval(`(async () => {
    const b = window.__QOR_BRIDGE__;
    const mine = [];
    const off = await b.listen('qor://line', p => { if (p && p.id === 's-e2e') mine.push(Date.now()); });
    const answer = await b.invoke('qor_stream', { args: ['login', '--json'], id: 's-e2e' }).then(v => ({ ok: true, v, at: Date.now() }), e => ({ ok: false, v: e, at: Date.now() }));
    off();
    return { answer, mine };
  })()`);
  assert.ok(r.mine.length > 0, 'no line arrived');
  assert.ok(r.mine.every((t) => t <= r.answer.at), 'a line came after the answer');
  const seenByPopover = await popover.seen('qor://line');
  assert.ok(seenByPopover.some((e) => e.p.id === 's-e2e'), 'lines go to every window');
  assert.ok(seenByPopover.every((e) => typeof e.p.id === 'string' && Array.isArray(e.p.lines) && e.p.lines.every((l) => typeof l === 'string')));
});

test('remembered_overview answers text or null', async () => {
  for (const page of [main, popover]) {
    const r = await page.invoke('remembered_overview', {});
    assert.equal(r.ok, true);
    assert.ok(r.value === null || typeof r.value === 'string');
  }
});

test('watch_paths keeps absolute paths and the change reaches both windows', async () => {
  const dir = join(app.dir, 'agent-config');
  mkdirSync(dir, { recursive: true });
  const file = join(dir, 'settings.json');
  writeFileSync(file, '{}');
  const r = await main.invoke('watch_paths', { paths: ['relative/settings.json', file] });
  assert.deepEqual(r, { ok: true, value: null });
  await sleep(400);
  await main.record('qor://changed');
  await popover.record('qor://changed');
  writeFileSync(file, '{"edited":true}');
  await waitFor('a change in the main window', async () => (await main.seen('qor://changed')).length > 0, { timeout: 5000 });
  await waitFor('a change in the popover', async () => (await popover.seen('qor://changed')).length > 0, { timeout: 5000 });
  await sleep(600);
  assert.equal((await main.seen('qor://changed')).length, 1);
  assert.equal((await popover.seen('qor://changed')).length, 1);
});

test('log_event writes a ui line to the log', async () => {
  const r = await popover.invoke('log_event', { what: 'e2e: from the popover', detail: ['x'] });
  assert.deepEqual(r, { ok: true, value: null });
  const line = await waitFor('the ui line', () => app.log().find((l) => l.what === 'e2e: from the popover'));
  assert.equal(line.who, 'ui');
  assert.equal(line.result, 'fail');
  assert.deepEqual(Object.keys(line), ['detail', 'result', 'what', 'when', 'who']);
});

test('the popover opens at a second launch, reports a due refresh and takes its height', async () => {
  await popover.record('qor://popover-shown', 'popover');
  await main.record('qor://popover-shown', 'popover');
  const second = secondLaunch(['--popover']);
  assert.equal(second.status, 0);
  const shown = await waitFor('popover-shown', async () => {
    const s = await popover.seen('qor://popover-shown', 'popover');
    return s.length ? s : null;
  });
  assert.equal(typeof shown[0].p, 'boolean');
  // Addressed to the popover only.
  assert.equal((await main.seen('qor://popover-shown', 'popover')).length, 0);

  // The page asks for its own height once it has drawn; let that settle before asking ourselves.
  let previous = -1;
  await waitFor('the page to size itself', async () => {
    const h = await popover.eval('window.innerHeight');
    const settled = h === previous;
    previous = h;
    return settled;
  }, { timeout: 10000, every: 700 });
  for (const [asked, want] of [[300, 300], [120.2, 121], [900, 560], [-5, 120]]) {
    assert.deepEqual(await popover.invoke('size_popover', { height: asked }), { ok: true, value: null });
    await waitFor(`height ${want}`, async () => (await popover.eval('window.innerHeight')) === want, { timeout: 5000 });
  }
  assert.equal((await main.invoke('size_popover', { height: '200' })).ok, false);
  await sleep(200);
  assert.equal(await popover.eval('window.innerHeight'), 120);
  assert.equal(await popover.eval('window.innerWidth'), 340);

  assert.deepEqual(await popover.invoke('hide_popover', {}), { ok: true, value: null });
  await waitFor('popover hidden', async () => (await popover.eval('document.visibilityState')) === 'hidden', { timeout: 5000 });
});

test('show_main sends the navigation to the main window only', async () => {
  await main.record('qor://navigate', 'main');
  await popover.record('qor://navigate', 'main');
  await popover.record('qor://navigate');
  const nav = { view: 'agent', agent: 'codex' };
  assert.deepEqual(await popover.invoke('show_main', { navigation: nav }), { ok: true, value: null });
  const got = await waitFor('navigate', async () => {
    const s = await main.seen('qor://navigate', 'main');
    return s.length ? s : null;
  });
  assert.deepEqual(got[0].p, nav);
  assert.deepEqual(await main.invoke('show_main', {}), { ok: true, value: null });
  await sleep(300);
  assert.equal((await main.seen('qor://navigate', 'main')).length, 1);
  assert.equal((await popover.seen('qor://navigate', 'main')).length, 0);
  assert.equal((await popover.seen('qor://navigate')).length, 0);
});

test('facilities follow the window grants', async () => {
  const home = await main.invoke('fx:path.home', {});
  assert.equal(home.ok, true);
  assert.equal(typeof home.value, 'string');
  for (const fx of ['fx:path.home', 'fx:dialog.pick_folder', 'fx:opener.reveal', 'fx:process.relaunch', 'fx:updater.check', 'fx:updater.install', 'fx:updater.endpoint', 'fx:path.qor_home', 'fx:window.toggle_maximize']) {
    const r = await popover.invoke(fx, {});
    assert.equal(r.ok, false, fx);
    assert.match(String(r.value), /not allowed/);
  }
  for (const page of [main, popover]) {
    for (const url of ['http://example.com/', 'file:///etc/passwd', 'javascript:alert(1)']) {
      const r = await page.invoke('fx:opener.open_url', { url });
      assert.equal(r.ok, false, url);
      assert.match(String(r.value), /https/);
    }
  }
  const upd = await main.invoke('fx:updater.check', {});
  assert.equal(upd.ok, false);
  assert.match(String(upd.value), /updates are not configured in this build/);
  assert.deepEqual(await main.invoke('fx:updater.endpoint', {}), { ok: true, value: null });
  assert.deepEqual(await main.invoke('fx:path.qor_home', {}), { ok: true, value: app.home });
});

test('the page refuses remote scripts, styles, connections, navigation and new windows', async () => {
  const r = await main.eval(`(async () => {
    const violations = [];
    document.addEventListener('securitypolicyviolation', e => violations.push(e.violatedDirective));
    const load = (el) => new Promise(res => { el.onload = () => res('loaded'); el.onerror = () => res('refused'); document.head.appendChild(el); setTimeout(() => res('refused'), 3000); });
    const s = document.createElement('script'); s.src = 'https://cdn.example.com/x.js';
    const l = document.createElement('link'); l.rel = 'stylesheet'; l.href = 'https://cdn.example.com/x.css';
    const script = await load(s);
    const style = await load(l);
    const connect = await fetch('https://api.example.com/').then(() => 'loaded', () => 'refused');
    const xhr = await new Promise(res => { const x = new XMLHttpRequest(); x.onload = () => res('loaded'); x.onerror = () => res('refused'); try { x.open('GET', 'https://api.example.com/'); x.send(); } catch { res('refused'); } });
    const opened = window.open('https://example.com/');
    await new Promise(res => setTimeout(res, 200));
    return { script, style, connect, xhr, opened: opened === null ? null : 'window', violations };
  })()`);
  assert.deepEqual([r.script, r.style, r.connect, r.xhr, r.opened], ['refused', 'refused', 'refused', 'refused', null]);
  for (const d of ['script-src-elem', 'style-src-elem', 'connect-src']) assert.ok(r.violations.includes(d), `${d} in ${r.violations}`);

  await main.eval("location.href = 'https://example.com/'; true");
  await sleep(1000);
  assert.equal(await main.eval('location.origin'), 'app://localhost');
  assert.equal(await main.eval('typeof window.__QOR_BRIDGE__.invoke'), 'function');
});

test('Chinese text is drawn in the Chinese face, its files read from the program itself', async () => {
  await main.eval("(() => { const p = document.createElement('p'); p.textContent = '数据管道'; p.style.fontWeight = '600'; document.body.append(p); return true; })()");
  await waitFor('a loaded Chinese face of weight 600', () =>
    main.eval("[...document.fonts].some((f) => f.family === 'MiSans' && f.weight === '600' && f.status === 'loaded')"), { timeout: 20000 });
});

test('quit from the popover logs app.quit from the interface and exits 0', async () => {
  // The program may end before its answer arrives: do not wait for it.
  popover.client.Runtime.evaluate({ expression: "window.__QOR_BRIDGE__.invoke('quit', {})" }).catch(() => {});
  const { code, signal } = await app.exited;
  assert.equal(signal, null);
  assert.equal(code, 0);
  const quits = app.log().filter((l) => l.what === 'app.quit');
  assert.equal(quits.length, 1);
  assert.deepEqual(quits[0].detail, { from: 'interface' });
  assert.equal(quits[0].who, 'shell');
  assert.equal(quits[0].result, 'ok');
});
