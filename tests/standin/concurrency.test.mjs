import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { agent, home, ok, overview, start } from './helpers.mjs';

const all = (runs) => Promise.all(runs.map((r) => r.done));

test('runs started together on an empty home seed the world once', async (t) => {
  const dir = home(t);
  const results = await all(Array.from({ length: 5 }, () => start(dir, ['desktop', 'overview'])));
  const lists = results.map((r) => JSON.stringify(ok(r).agents.map((a) => [a.id, a.connection])));
  assert.equal(new Set(lists).size, 1);
  assert.ok(JSON.parse(lists[0]).length > 10);
});

test('concurrent connects to different agents all land, with readers running alongside', async (t) => {
  const dir = home(t, 'clean');
  const ids = ['workbuddy', 'claude-code', 'codex', 'hermes', 'marlin', 'tessel', 'copilot', 'lumen'];
  const runs = [...ids.map((id) => start(dir, ['desktop', 'connect', id])), ...ids.map(() => start(dir, ['desktop', 'overview']))];
  for (const r of await all(runs)) ok(r);
  const o = overview(dir);
  for (const id of ids) assert.equal(o.agents.find((a) => a.id === id).connection, 'connected', id);
  JSON.parse(readFileSync(join(dir, 'devworld/state.json'), 'utf8'));
});

test('racing connects and disconnects of one agent leave a consistent file', async (t) => {
  const dir = home(t, 'clean');
  const file = agent(dir, 'codex').configFile;
  const before = readFileSync(file);
  const runs = [];
  for (let i = 0; i < 6; i++) runs.push(start(dir, ['desktop', 'connect', 'codex']), start(dir, ['desktop', 'disconnect', 'codex']));
  const results = await all(runs);
  for (const r of results) assert.ok(r.envelope?.ok || r.envelope?.error?.code === 'QOR_NOT_CONNECTED', r.stdout);
  const status = agent(dir, 'codex').connection;
  assert.ok(status === 'connected' || status === 'available', status);
  if (status === 'connected') ok((await start(dir, ['desktop', 'disconnect', 'codex']).done));
  assert.deepEqual(readFileSync(file), before);
});

test('concurrent opens each record their recent use', async (t) => {
  const dir = home(t);
  const folders = ['atlas-api', 'web-console', 'notes', '数据管道'].map((f) => join(dir, 'devworld/projects', f));
  const agents = ['claude-code', 'codex', 'kilo', 'pi'];
  const runs = agents.flatMap((id) => folders.map((f) => start(dir, ['desktop', 'open', id, `--dir=${f}`, '--surface=cli'])));
  for (const r of await all(runs)) ok(r);
  const recents = JSON.parse(readFileSync(join(dir, 'recents.json'), 'utf8'));
  for (const id of agents) for (const f of folders) assert.ok(recents.some((r) => r.agent === id && r.dir === f), `${id} ${f}`);
  const opened = readFileSync(join(dir, 'devworld/opened.log'), 'utf8').trim().split('\n');
  assert.equal(opened.length, agents.length * folders.length);
  for (const line of opened) JSON.parse(line);
});
