import { describe, expect, it } from 'vitest';
import { ProtocolMismatch } from '../../client/errors';
import { config, configIntact, preview, previewNewFile } from '../../tests/fixtures/answers';
import { translate } from '../catalog';
import { connectCopy } from '../operations/copy';
import type { ConfigReport, ConnectionStatus, PreferenceField, PreferenceOption, Preview } from '../records';
import { changeList, whatHappensHeadline } from './changeList';
import { conflictsOf, conflictsTransition, type ConflictMap } from './conflicts';
import {
  choose,
  detailLine,
  fieldNote,
  fieldView,
  keepsPending,
  preferenceLock,
  riskConfirmation,
  type PreferenceLock,
} from './preferences';
import { readConfigReport, readPreview } from './read';
import { configSummary, itemGroups, pendingUpdates, updatesPending } from './report';
import { displayValue, pendingValue } from './values';

function option(value: string, extra: Partial<PreferenceOption> = {}): PreferenceOption {
  return { value, label: value.toUpperCase(), supported: true, reason: null, note: null, risk: 'normal', ...extra };
}

function field(extra: Partial<PreferenceField> = {}): PreferenceField {
  return {
    key: 'effort',
    label: 'Effort',
    description: 'How hard it thinks',
    value: 'default',
    resolved: null,
    applies: 'new-session',
    editable: true,
    reason: null,
    options: [option('default'), option('low'), option('high')],
    ...extra,
  };
}

describe('display values', () => {
  it.each([
    ['', '""'],
    ['short', 'short'],
    ['x'.repeat(64), 'x'.repeat(64)],
    ['x'.repeat(65), `${'x'.repeat(63)}…`],
  ])('shows %j as %j', (value, shown) => {
    expect(displayValue(value)).toBe(shown);
  });

  it('shows a missing pending value through its own text', () => {
    expect(pendingValue(null)).toBe(translate('config.outdated.empty'));
    expect(pendingValue('')).toBe('""');
  });
});

describe('change list', () => {
  it('orders the sections replaces, writes, owned and groups rows in the fixed order, leaving unknown groups out', () => {
    const list = changeList(preview);
    expect(list.headline).toEqual({ key: 'main.changes.modify', params: { file: '~/.claude/settings.json' } });
    expect(list.sections.map((s) => [s.id, s.title, s.warning])).toEqual([
      ['replaces', { key: 'main.changes.replaces', params: { count: 1 } }, true],
      ['writes', { key: 'main.changes.writes', params: { count: 9 } }, false],
      ['owned', { key: 'main.changes.owned' }, false],
    ]);
    const writes = list.sections[1]!;
    expect(writes.groups.map((g) => g.group)).toEqual(['gateway', 'key', 'cleared', 'model', 'catalog', 'session', 'profile', 'preference']);
    expect(writes.groups.flatMap((g) => g.entries).some((row) => row.key === 'x-future')).toBe(false);
  });

  it('shows an empty written value as two double quotes and an owned file by its shortened path without a key', () => {
    const list = changeList(preview);
    const cleared = list.sections[1]!.groups.find((g) => g.group === 'cleared')!.entries[0]!;
    expect([cleared.key, cleared.value, cleared.full]).toEqual(['env.ANTHROPIC_AUTH_TOKEN', '""', '']);
    const owned = list.sections[2]!.groups[0]!.entries[0]!;
    expect(owned).toMatchObject({ key: null, value: '~/.qor/bin/key-helper', full: '/Users/demo/.qor/bin/key-helper' });
  });

  it('leaves out empty sections and names a new file as created', () => {
    const list = changeList(previewNewFile);
    expect(list.headline.key).toBe('main.changes.create');
    expect(list.sections.map((s) => s.id)).toEqual(['writes']);
  });
});

describe('what-happens headline', () => {
  const generic = connectCopy('hermes').headlines;
  const workbuddy = connectCopy('workbuddy').headlines;
  const owned = preview.ownedFiles;
  const cases: Array<[string, typeof generic, Preview | null, string]> = [
    ['pending', generic, null, 'main.whatHappens.headline.pending'],
    ['modify', generic, { ...preview, ownedFiles: [] }, 'main.whatHappens.headline.modify'],
    ['modify with owned', generic, preview, 'main.whatHappens.headline.modifyOwned'],
    ['create', generic, previewNewFile, 'main.whatHappens.headline.create'],
    ['create with owned', generic, { ...previewNewFile, ownedFiles: owned }, 'main.whatHappens.headline.createOwned'],
    ['agent copy without owned forms', workbuddy, preview, 'main.whatHappens.workbuddy.headline.modify'],
  ];
  it.each(cases)('%s', (_name, headlines, value, key) => {
    expect(whatHappensHeadline(headlines, value).key).toBe(key);
  });

  it('counts writes and owned files and names the file only', () => {
    expect(whatHappensHeadline(generic, preview).params).toEqual({ file: 'settings.json', count: 9, owned: 1, files: 2 });
  });
});

describe('configuration summary', () => {
  const base: ConfigReport = { ...configIntact, ownedFiles: [] };
  const cases: Array<[string, Partial<ConfigReport>, string, string]> = [
    ['a gone file wins over recorded items', { state: 'file-gone', ownedFiles: config.ownedFiles }, 'config.summary.fileGone', 'config.summary.note.fileGone'],
    ['unreadable', { state: 'unreadable', kept: ['a'] }, 'config.summary.unreadable', 'config.summary.note.unreadable'],
    ['outdated with changes', { outdated: {}, changes: config.changes, kept: ['a'] }, 'config.summary.items', 'config.summary.note.outdated'],
    ['model difference without outdated', { models: { added: [], removed: ['m'] } }, 'config.summary.items', 'config.summary.note.outdated'],
    ['outdated without changes falls through to kept', { outdated: {}, changes: [], models: { added: [], removed: [] }, kept: ['a', 'b'] }, 'config.summary.items', 'config.summary.note.kept'],
    ['edited', { state: 'edited' }, 'config.summary.items', 'config.summary.note.edited'],
    ['intact with owned files', { ownedFiles: config.ownedFiles }, 'config.summary.itemsOwned', 'config.summary.note.intact'],
  ];
  it.each(cases)('%s', (_name, change, title, note) => {
    const summary = configSummary({ ...base, ...change });
    expect([summary.title.key, summary.note.key]).toEqual([title, note]);
  });

  it('names the file by its last segment and counts items and owned files', () => {
    expect(configSummary(config).title).toEqual({ key: 'config.summary.itemsOwned', params: { file: 'settings.json', count: 4, owned: 2 } });
    expect(configSummary({ ...config, state: 'file-gone' }).title).toEqual({ key: 'config.summary.fileGone', params: { file: 'settings.json' } });
    expect(configSummary({ ...configIntact, kept: ['a', 'b'] }).note).toEqual({ key: 'config.summary.note.kept', params: { count: 2 } });
  });
});

describe('pending updates', () => {
  it('lists the model differences and each change with its displayed values', () => {
    const updates = pendingUpdates(config)!;
    expect(updates.added).toEqual({ key: 'config.outdated.modelsAdded', params: { count: 1, models: 'claude-opus-4-1' } });
    expect(updates.removed).toEqual({ key: 'config.outdated.modelsRemoved', params: { count: 1, models: 'claude-3-5-haiku' } });
    expect(updates.changes.map((c) => [c.key, c.arrow.params])).toEqual([
      ['env.QOR_MODELS', { written: 'claude-sonnet-4-5', wanted: 'claude-sonnet-4-5,claude-opus-4-1' }],
      ['env.QOR_REGION', { written: translate('config.outdated.empty'), wanted: 'eu' }],
      ['env.QOR_LEGACY', { written: '""', wanted: translate('config.outdated.empty') }],
    ]);
  });

  it('shows nothing for an outdated report without changes or model differences', () => {
    const report = { ...config, changes: [], models: { added: [], removed: [] } };
    expect(updatesPending(report)).toBe(false);
    expect(pendingUpdates(report)).toBeNull();
  });

  it('joins several model ids with a comma', () => {
    const updates = pendingUpdates({ ...config, changes: [], models: { added: ['a', 'b'], removed: [] } })!;
    expect(updates.added?.params).toEqual({ count: 2, models: 'a, b' });
    expect(updates.removed).toBeNull();
  });
});

describe('item groups', () => {
  it('groups items in the fixed order with their badges and shown values', () => {
    const groups = itemGroups(config);
    expect(groups.map((g) => g.group)).toEqual(['gateway', 'key', 'model', 'session']);
    const items = groups.flatMap((g) => g.entries);
    expect(items.map((i) => [i.key, i.warning, i.kept, i.value])).toEqual([
      ['env.ANTHROPIC_BASE_URL', null, false, 'https://api.qorai.example/anthropic'],
      ['apiKeyHelper', 'config.item.state.edited', false, '/Users/demo/bin/my-helper'],
      // A current value of null means the setting is gone: what was written is shown.
      ['model', 'config.item.state.missing', false, 'claude-sonnet-4-5'],
      ['cleanupPeriodDays', 'config.item.state.unknown', true, '30'],
    ]);
  });
});

describe('preference lock', () => {
  const cases: Array<[ConnectionStatus, PreferenceLock | null]> = [
    ['connected', null],
    ['connected-edited', null],
    ['outdated', 'config.prefs.locked.outdated'],
    ['broken-helper', 'config.prefs.locked.broken'],
    ['broken-file', 'config.prefs.locked.broken'],
    ['overridden', 'config.prefs.locked.overridden'],
    ['standby', null],
    ['foreign', null],
  ];
  it.each(cases)('%s', (status, lock) => {
    expect(preferenceLock(status)).toBe(lock);
  });
});

describe('preference field', () => {
  const applies = translate('config.prefs.applies.new-session');

  it('shows the resolved value of a default only when it says something the select does not', () => {
    const cases: Array<[Partial<PreferenceField>, boolean]> = [
      [{ resolved: 'medium' }, true],
      [{ resolved: 'on' }, false],
      [{ resolved: 'off' }, false],
      [{ resolved: 'default' }, false],
      [{ resolved: null }, false],
      [{ value: 'low', resolved: 'medium' }, false],
      [{ resolved: 'medium', options: [option('default', { note: 'Chosen by the agent' })] }, false],
      [{ resolved: 'medium', options: [option('low')] }, false],
    ];
    for (const [change, shown] of cases) {
      const resolved = translate('config.prefs.resolved', { value: 'medium' });
      const expected = shown ? `How hard it thinks · ${applies} · ${resolved}` : `How hard it thinks · ${applies}`;
      expect(detailLine(field(change)), JSON.stringify(change)).toBe(expected);
    }
  });

  it('flags an unsupported selection unless it is a custom value', () => {
    const unsupported = field({ value: 'max', options: [option('max', { supported: false, reason: { text: 'Not here' } })] });
    const custom = field({ value: 'custom', options: [option('custom', { supported: false, reason: { text: 'By hand' } })] });
    expect(fieldView(unsupported, null, false)).toMatchObject({ unsupported: true, note: 'Not here' });
    expect(fieldView(custom, null, false)).toMatchObject({ unsupported: false, note: null });
  });

  it('picks the note in order: lock or own reason, unsupported reason, option note', () => {
    const noted = field({ value: 'high', options: [option('high', { note: 'Costs more' })] });
    const locked = field({ editable: false, reason: { text: 'Managed by your organisation' } });
    const cases: Array<[PreferenceField, PreferenceLock | null, string | null]> = [
      [noted, null, 'Costs more'],
      [noted, 'config.prefs.locked.outdated', translate('config.prefs.locked.outdated')],
      // A field that cannot be changed anyway says why in its own words, whatever the connection.
      [locked, 'config.prefs.locked.broken', 'Managed by your organisation'],
      [field({ editable: false, reason: null, value: 'high', options: [option('high', { note: 'Costs more' })] }), null, 'Costs more'],
      [field(), null, null],
    ];
    for (const [f, lock, note] of cases) expect(fieldNote(f, lock)).toBe(note);
  });

  it('can be changed only when editable, unlocked and idle', () => {
    expect(fieldView(field(), null, false).changeable).toBe(true);
    expect(fieldView(field(), null, true).changeable).toBe(false);
    expect(fieldView(field(), 'config.prefs.locked.overridden', false).changeable).toBe(false);
    expect(fieldView(field({ editable: false }), null, false).changeable).toBe(false);
  });

  it('labels high-risk options and disables unsupported ones unless current', () => {
    const f = field({
      value: 'max',
      options: [option('max', { supported: false }), option('min', { supported: false }), option('all', { risk: 'high' })],
    });
    const view = fieldView(f, null, false);
    expect(view.options).toEqual([
      { value: 'max', label: 'MAX', disabled: false },
      { value: 'min', label: 'MIN', disabled: true },
      { value: 'all', label: `ALL (${translate('config.prefs.highRisk')})`, disabled: false },
    ]);
    expect(fieldView({ ...f, value: 'all' }, null, false).highRisk).toBe(true);
  });
});

describe('choosing an option', () => {
  const f = field({ value: 'low', options: [option('low'), option('high'), option('all', { risk: 'high' }), option('max', { supported: false })] });
  it.each([
    ['the current value', 'low', 'none'],
    ['an ordinary option', 'high', 'set'],
    ['a high-risk option', 'all', 'confirm'],
    ['an unsupported option', 'max', 'none'],
    ['an unknown value', 'nope', 'none'],
  ])('%s', (_name, value, kind) => {
    expect(choose(f, value).kind).toBe(kind);
  });

  it('keeps a pending confirmation only while idle, unlocked and loaded', () => {
    expect(keepsPending({ busy: false, lock: null, loaded: true })).toBe(true);
    expect(keepsPending({ busy: true, lock: null, loaded: true })).toBe(false);
    expect(keepsPending({ busy: false, lock: 'config.prefs.locked.outdated', loaded: true })).toBe(false);
    expect(keepsPending({ busy: false, lock: null, loaded: false })).toBe(false);
  });

  it('words the confirmation with the agent, the field and the option', () => {
    const copy = riskConfirmation('Codex', { label: 'Sandbox' }, option('full', { label: 'Full access', risk: 'high' }));
    expect(copy.title).toBe(translate('config.prefs.confirmRisk.title', { value: 'Full access' }));
    expect(copy.body).toBe(translate('config.prefs.confirmRisk.body', { name: 'Codex', field: 'Sandbox', value: 'Full access' }));
  });
});

describe('kept conflicts', () => {
  const one = [{ label: 'Model', value: 'mini', reason: null }];
  it('keeps them per agent, replaces them with the next change and clears them with an empty list', () => {
    let state: ConflictMap = new Map();
    state = conflictsTransition(state, { type: 'reported', agent: 'codex', conflicts: one });
    expect(conflictsOf(state, 'codex')).toEqual(one);
    expect(conflictsOf(state, 'hermes')).toEqual([]);
    const cleared = conflictsTransition(state, { type: 'reported', agent: 'codex', conflicts: [] });
    expect(conflictsOf(cleared, 'codex')).toEqual([]);
    expect(conflictsTransition(cleared, { type: 'reported', agent: 'codex', conflicts: [] })).toBe(cleared);
  });
});

describe('reading answers', () => {
  it('accepts the records as the tool sends them', () => {
    expect(readPreview(preview)).toBe(preview);
    expect(readConfigReport(config)).toBe(config);
  });

  const previews: Array<[string, unknown]> = [
    ['not an object', 'preview'],
    ['a missing list', { ...preview, writes: undefined }],
    ['a row without a purpose', { ...preview, writes: [{ key: 'a', value: 'b', group: 'gateway' }] }],
    ['a value of the wrong type', { ...preview, writes: [{ key: 'a', value: 3, group: 'gateway', purpose: { text: '' } }] }],
    ['exists as text', { ...preview, exists: 'yes' }],
  ];
  it.each(previews)('refuses a preview with %s', (_name, value) => {
    expect(() => readPreview(value)).toThrow(ProtocolMismatch);
  });

  const reports: Array<[string, unknown]> = [
    ['fields missing', { ...config, fields: undefined }],
    ['an option without supported', { ...config, fields: [{ ...config.fields[0], options: [{ value: 'a', label: 'A', reason: null, note: null, risk: '' }] }] }],
    ['an unknown time of effect', { ...config, fields: [{ ...config.fields[0], applies: 'later' }] }],
    ['an unknown item state', { ...config, items: [{ ...config.items[0], state: 'weird' }] }],
    ['models of the wrong shape', { ...config, models: { added: 'a' } }],
  ];
  it.each(reports)('refuses a report with %s', (_name, value) => {
    expect(() => readConfigReport(value)).toThrow(ProtocolMismatch);
  });

  it('says where the answer went wrong', () => {
    expect(() => readPreview({ ...preview, writes: [{ key: 'a', value: 3, group: 'gateway', purpose: { text: '' } }] })).toThrow(
      'preview.writes[0].value is not text',
    );
  });
});
