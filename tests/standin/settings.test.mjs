// What the connection settings panel reads from the stand-in: every state of a configuration report,
// preference fields of every option kind, and answers of the wrong shape on request.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { home, ok, problems, run } from './helpers.mjs';

const config = (dir, id) => {
  const report = ok(run(dir, ['desktop', 'config', id]));
  assert.deepEqual(problems('desktop config', report), [], id);
  return report;
};

test('the demo world holds every state the panel distinguishes', (t) => {
  const dir = home(t, 'demo');
  const cases = [
    { id: 'claude-code', state: 'intact', check: (r) => assert.ok(r.ownedFiles.length > 0 && r.ownedFiles.every((f) => f.exists)) },
    { id: 'copilot', state: 'edited', check: (r) => assert.ok(r.kept.length > 0 && r.items.some((i) => i.state === 'edited' && i.onDisconnect === 'keep')) },
    { id: 'opencode', state: 'file-gone', check: (r) => assert.ok(r.items.length > 0 && r.items.every((i) => i.state === 'missing')) },
    { id: 'grok', state: 'intact', check: (r) => assert.ok(r.ownedFiles.some((f) => f.exists === false)) },
    {
      id: 'codex',
      state: 'intact',
      check: (r) => {
        assert.notEqual(r.outdated, null);
        assert.ok(r.changes.length > 0);
        assert.ok(r.models.added.length + r.models.removed.length > 0);
      },
    },
    // Outdated, yet nothing written would change: no pending updates to show.
    { id: 'marlin', state: 'intact', check: (r) => assert.ok(r.outdated !== null && r.changes.length === 0 && r.models === null) },
  ];
  for (const c of cases) {
    const report = config(dir, c.id);
    assert.equal(report.state, c.state, c.id);
    assert.equal(typeof report.backup, 'string', `${c.id} has a backup`);
    c.check(report);
  }
});

test('preference fields of every option kind', (t) => {
  const dir = home(t, 'settings');
  const fields = Object.fromEntries(['claude-code', 'codex'].flatMap((id) => config(dir, id).fields.map((f) => [`${id}/${f.key}`, f])));
  const selected = (f) => f.options.find((o) => o.value === f.value);

  // A high-risk option chosen in the file, with its note.
  const permissions = fields['claude-code/permissions'];
  assert.equal(permissions.value, 'bypass');
  assert.equal(selected(permissions).risk, 'high');
  assert.equal(typeof selected(permissions).note, 'string');
  // An unsupported option held by the file, with the reason it is unsupported.
  const reasoning = fields['codex/reasoning'];
  assert.equal(reasoning.value, 'minimal');
  assert.equal(selected(reasoning).supported, false);
  assert.equal(typeof selected(reasoning).reason.text, 'string');
  // A value set by hand, unsupported but not to be flagged.
  assert.equal(selected(fields['codex/approval']).value, 'custom');
  assert.equal(selected(fields['codex/approval']).supported, false);
  // The agent's default with the concrete value it resolves to; a field that cannot be changed, and why.
  assert.equal(fields['codex/sandbox'].value, 'default');
  assert.equal(fields['codex/sandbox'].resolved, 'workspace-write');
  assert.equal(fields['claude-code/telemetry'].editable, false);
  assert.equal(typeof fields['claude-code/telemetry'].reason.text, 'string');
});

test('a preference set through the tool lands in the agent\'s file, and reports its conflicts', (t) => {
  const dir = home(t, 'demo');
  const file = config(dir, 'claude-code').file;
  const answer = ok(run(dir, ['desktop', 'set', 'claude-code', 'permissions', 'bypass']));
  assert.deepEqual(problems('desktop set', answer), []);
  assert.equal(JSON.parse(readFileSync(file, 'utf8')).permissions.defaultMode, 'bypassPermissions');
  assert.ok(answer.conflicts.length > 0);
  assert.equal(config(dir, 'claude-code').state, 'intact');
});

test('answers of the wrong shape on request', (t) => {
  const dir = home(t);
  const malformed = run(dir, ['desktop', 'preview', 'workbuddy'], { env: { QOR_DEV_FAULT: 'preview:malformed' } });
  assert.equal(malformed.code, 0);
  assert.equal(malformed.envelope.ok, true);
  assert.notDeepEqual(problems('desktop preview', malformed.envelope.data), []);

  const given = run(dir, ['desktop', 'config', 'codex'], { env: { QOR_DEV_FAULT: 'config:malformed:{"file":"/x","state":3}' } });
  assert.deepEqual(given.envelope.data, { file: '/x', state: 3 });

  const refused = run(dir, ['desktop', 'preview', 'workbuddy'], { env: { QOR_DEV_FAULT: 'preview:malformed:{not json' } });
  assert.equal(refused.envelope.error.code, 'QOR_USAGE');
});
