// The Debian package: built once by scripts/package, then read with dpkg-deb, checked by lintian,
// installed into a throw-away root with dpkg --root, and started from there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readlinkSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { repo } from './harness.mjs';

const build = JSON.parse(readFileSync(join(repo, 'shared', 'build.json'), 'utf8'));
const id = build.bundleId;
let deb;
let root;

const run = (cmd, args, options = {}) => execFileSync(cmd, args, { encoding: 'utf8', maxBuffer: 64 << 20, ...options });

before(() => {
  const out = run(join(repo, 'scripts', 'package'), [], { cwd: repo, timeout: 30 * 60 * 1000 });
  deb = out.trim().split('\n').pop();
  assert.ok(existsSync(deb), `no package at ${deb}`);
  root = mkdtempSync(join(tmpdir(), 'qor-deb-'));
});

after(() => {
  if (root) rmSync(root, { recursive: true, force: true });
});

test('the control file names the package and declares what the program needs', () => {
  const info = run('dpkg-deb', ['--info', deb]);
  assert.match(info, /^ Package: qor-desktop$/m);
  assert.match(info, new RegExp(`^ Version: ${build.version.replace('-', '~').replace(/[.+]/g, '\\$&')}$`, 'm'));
  assert.match(info, /^ Architecture: amd64$/m);
  assert.match(info, /^ Maintainer: .+ <.+@.+>$/m);
  const depends = /^ Depends: (.+)$/m.exec(info)?.[1] ?? '';
  // Linked libraries, found by dpkg-shlibdeps, and what is loaded at run time.
  for (const name of ['libc6', 'libqt6webenginecore6', 'libqt6webenginewidgets6', 'libqt6dbus6', 'libqt6webenginecore6-bin', 'qt6-qpa-plugins', 'xdg-utils']) {
    assert.match(depends, new RegExp(`(^|, )${name}( |,|$)`), `Depends lacks ${name}: ${depends}`);
  }
});

test('the package holds the program, its tool, the desktop entry and the icons', () => {
  const contents = run('dpkg-deb', ['--contents', deb]);
  const entries = contents.split('\n').filter(Boolean).map((l) => l.split(/\s+/).slice(5).join(' '));
  const has = (p) => entries.some((e) => e === p || e.startsWith(`${p} `));
  for (const p of [
    './usr/lib/qor-desktop/qor-desktop',
    './usr/lib/qor-desktop/resources/qor',
    './usr/bin/qor-desktop -> ../lib/qor-desktop/qor-desktop',
    `./usr/share/applications/${id}.desktop`,
    `./usr/share/icons/hicolor/48x48/apps/${id}.png`,
    `./usr/share/icons/hicolor/256x256/apps/${id}.png`,
    `./usr/share/icons/hicolor/scalable/apps/${id}.svg`,
    './usr/share/doc/qor-desktop/copyright',
    './usr/share/doc/qor-desktop/changelog.gz',
  ]) assert.ok(has(p), `missing ${p}`);
  assert.ok(!entries.some((e) => /\/(tests|bench)\/|fake_file_manager|render_icons/.test(e)), 'test or build tools were packaged');
  assert.match(contents, /^-rwxr-xr-x root\/root .* \.\/usr\/lib\/qor-desktop\/resources\/qor$/m);
});

test('lintian reports no errors', () => {
  const r = spawnSync('lintian', ['--tag-display-limit', '0', deb], { encoding: 'utf8', timeout: 20 * 60 * 1000 });
  const errors = r.stdout.split('\n').filter((l) => l.startsWith('E: '));
  assert.deepEqual(errors, [], r.stdout);
  assert.notEqual(r.status, null, 'lintian did not finish');
});

test('dpkg installs it into a throw-away root, and the installed program starts from its menu entry', async () => {
  mkdirSync(join(root, 'var', 'lib', 'dpkg', 'info'), { recursive: true });
  mkdirSync(join(root, 'var', 'lib', 'dpkg', 'updates'), { recursive: true });
  writeFileSync(join(root, 'var', 'lib', 'dpkg', 'status'), '');
  // Its dependencies live in the real system, not in this empty root.
  run('dpkg', [`--root=${root}`, '--force-depends', '--force-not-root', '--log=/dev/null', '-i', deb]);
  assert.match(run('dpkg', [`--root=${root}`, '-s', 'qor-desktop']), /^Status: install ok installed$/m);

  const entry = readFileSync(join(root, 'usr', 'share', 'applications', `${id}.desktop`), 'utf8');
  assert.match(entry, /^Type=Application$/m);
  assert.match(entry, new RegExp(`^Icon=${id.replace(/\./g, '\\.')}$`, 'm'));
  const exec = /^Exec=(\S+)/m.exec(entry)?.[1];
  assert.equal(exec, 'qor-desktop');
  const link = join(root, 'usr', 'bin', exec);
  assert.equal(readlinkSync(link), '../lib/qor-desktop/qor-desktop');
  assert.ok(statSync(join(root, 'usr', 'lib', 'qor-desktop', 'resources', 'qor')).mode & 0o111);
  const png = readFileSync(join(root, 'usr', 'share', 'icons', 'hicolor', '256x256', 'apps', `${id}.png`));
  assert.equal(png.readUInt32BE(16), 256);
  assert.equal(png.readUInt32BE(20), 256);

  // Started through the link that the entry's Exec names.
  process.env.QOR_DESKTOP = link;
  const { startDisplay, startApp } = await import(`./harness.mjs?installed=${Date.now()}`);
  const display = await startDisplay();
  const app = await startApp({ display: display.display, env: { QOR_LANG: 'en' } });
  try {
    const main = await app.page('main');
    assert.equal(await main.eval('window.__QOR_BRIDGE__.platform'), 'linux');
    assert.ok(await main.eval("document.querySelectorAll('.nav-row').length > 0"), 'the installed program drew no agents');
    await main.close();
  } finally {
    await app.stop();
    display.stop();
    delete process.env.QOR_DESKTOP;
  }
});
