import Ajv, { type ValidateFunction } from 'ajv';
import schema from '../../shared/records.schema.json';
import { allRecords, COMMAND_KEYS, demoAnswers, demoOverview, demoProgress } from '../tests/fixtures';
import {
  APPLIES_VALUES,
  CONNECTION_STATUSES,
  INSTALL_STAGES,
  ROUTE_PROTOCOLS,
  countsAsConnected,
  isConnectionStatus,
  isInstallEvent,
  isLoginEvent,
  isMeasured,
  outdatedReason,
  preferencesEditable,
} from './records';

type Defs = Record<string, Record<string, unknown>>;
const defs = schema.$defs as unknown as Defs;

const ajv = new Ajv({ allErrors: true, strict: true, allowUnionTypes: true });
ajv.addKeyword('x-commands');
ajv.addKeyword('x-progress');
ajv.addSchema(schema);

function validator(pointer: string): ValidateFunction {
  const fn = ajv.getSchema(`${schema.$id}${pointer}`);
  if (!fn) throw new Error(`no schema at ${pointer}`);
  return fn;
}
const byDef = (def: string) => validator(`#/$defs/${def}`);

function errorsOf(fn: ValidateFunction, value: unknown): string {
  return fn(value) ? '' : ajv.errorsText(fn.errors);
}

describe('records schema', () => {
  it('maps each of the 23 permitted commands, and the streaming ones, to a definition that exists', () => {
    expect(Object.keys(schema['x-commands'])).toEqual([...COMMAND_KEYS]);
    expect(Object.keys(schema['x-progress']).sort()).toEqual(['desktop install', 'desktop prepare', 'desktop uninstall', 'login']);
    for (const pointer of [...Object.values(schema['x-commands']), ...Object.values(schema['x-progress'])]) {
      expect(pointer).toMatch(/^#\/\$defs\//);
      expect(defs[pointer.slice('#/$defs/'.length)], pointer).toBeDefined();
    }
  });

  it.each(allRecords.map((r) => [r.name, r.def, r.value] as const))('accepts the demo record %s as %s', (_name, def, value) => {
    expect(errorsOf(byDef(def), value)).toBe('');
  });

  it.each(COMMAND_KEYS.map((k) => [k]))('the default answer of %s fits its command record', (key) => {
    expect(errorsOf(validator(schema['x-commands'][key]), demoAnswers[key])).toBe('');
  });

  it('each demo progress record fits the progress record of its command', () => {
    for (const [key, records] of Object.entries(demoProgress)) {
      const pointer = (schema['x-progress'] as Record<string, string>)[key];
      expect(pointer, key).toBeDefined();
      for (const record of records ?? []) expect(errorsOf(validator(pointer!), record), key).toBe('');
    }
  });

  it('accepts envelopes of both kinds and refuses other protocols', () => {
    const envelope = byDef('Envelope');
    expect(envelope({ protocol: 11, ok: true, data: null })).toBe(true);
    expect(envelope({ protocol: 11, ok: false, error: { code: 'QOR_USAGE', message: 'bad flag' } })).toBe(true);
    expect(envelope({ protocol: 11, ok: false, error: { code: 'QOR_USAGE', message: 'bad flag', hint: 'see --help' } })).toBe(true);
    expect(envelope({ protocol: 10, ok: true, data: {} })).toBe(false);
    expect(envelope({ protocol: 11, ok: true })).toBe(false);
    expect(envelope({ protocol: 11, ok: false, error: { code: 'X' } })).toBe(false);
  });

  const agent = demoOverview.agents[0]!;
  const { routesProblem: _dropped, ...agentWithoutRoutesProblem } = agent;
  it.each([
    ['an unknown connection status', 'Agent', { ...agent, connection: 'connecting' }],
    ['an agent without routesProblem (text or null keys are always present)', 'Agent', agentWithoutRoutesProblem],
    ['a null surface list', 'Agent', { ...agent, surfaces: null }],
    ['an install way of an unknown kind', 'InstallWay', { surface: 'app', installed: false, way: 'brew', removal: null }],
    ['an outdated reason outside the list', 'Agent', { ...agent, outdated: 'price' }],
    ['unlimited given as null (optional is never null)', 'Account', { ...demoOverview.account, unlimited: null }],
    ['a fractional daysLeft', 'Account', { ...demoOverview.account, daysLeft: 1.5 }],
    ['a session blocked for another reason', 'Session', { id: 'a', title: null, updatedAt: null, branch: null, dir: '/x', blocked: 'locked', action: 'resume' }],
    ['an install event of an unknown type', 'InstallEvent', { type: 'paused' }],
    ['a progress event without its total', 'InstallEvent', { type: 'progress', received: 1, at: 2 }],
    ['a stage outside the list', 'InstallEvent', { type: 'stage', stage: 'compile' }],
    ['a route speaking an unknown protocol', 'RouteEntry', { id: 'r', name: 'R', source: 'manual', protocols: ['grpc'], baseUrl: null }],
    ['a doctor check of an unknown group', 'DoctorCheck', { id: 'c', status: 'ok', group: 'misc', message: 'm', agent: null }],
    ['a preference applying at an unknown time', 'SetResult', { applies: 'later' }],
  ])('refuses %s', (_name, def, value) => {
    expect(byDef(def)(value)).toBe(false);
  });

  it('lets records carry keys it does not know', () => {
    expect(errorsOf(byDef('Overview'), { ...demoOverview, newKey: 1 })).toBe('');
    expect(errorsOf(byDef('Agent'), { ...agent, futureFlag: true })).toBe('');
  });
});

describe('demo overview', () => {
  const all = demoOverview.agents;
  const values = <T>(pick: (a: (typeof all)[number]) => T | T[]) => new Set(all.flatMap((a) => pick(a)));

  it('covers every status, mode, surface, install way, removal and outdated reason', () => {
    expect(values((a) => a.connection)).toEqual(new Set(CONNECTION_STATUSES));
    expect(values((a) => a.mode)).toEqual(new Set(['persistent', 'launch']));
    expect(values((a) => a.surfaces)).toEqual(new Set(['desktop', 'cli']));
    expect(values((a) => a.installs.map((i) => i.surface))).toEqual(new Set(['app', 'cli']));
    expect(values((a) => a.installs.map((i) => i.way))).toEqual(new Set(['command', 'handoff', 'page', null]));
    expect(values((a) => a.installs.map((i) => i.removal))).toEqual(new Set(['trash', 'command', 'settings', null]));
    expect(values((a) => a.versions.map((v) => v.check))).toEqual(
      new Set(['update-available', 'not-installed', 'unsupported', 'current']),
    );
    const outdated = all.filter((a) => a.connection === 'outdated').map((a) => a.outdated);
    expect(outdated).toContain(null);
    expect(outdated.some((o) => o !== null)).toBe(true);
  });

  it('has the record variants the pages branch on', () => {
    expect(values((a) => a.bundledCode?.state ?? null)).toEqual(new Set([null, 'stuck', 'ready']));
    expect(all.some((a) => a.configFile === null)).toBe(true);
    expect(all.some((a) => a.problem !== null)).toBe(true);
    expect(all.some((a) => a.routesProblem !== null)).toBe(true);
    expect(all.some((a) => a.routeId !== null && a.routes.some((r) => r.id === a.routeId))).toBe(true);
    expect(all.some((a) => a.experimental)).toBe(true);
    expect(all.some((a) => !a.installable && a.downloadUrl !== null)).toBe(true);
    expect(all.some((a) => a.versions.some((v) => !v.fresh))).toBe(true);
    expect(all.some((a) => a.id === 'gemini' || a.id === 'amp')).toBe(true); // ids without their own copy
  });
});

describe('record constants', () => {
  it('list exactly the schema enums, in order', () => {
    const enumOf = (def: string) => defs[def]!.enum;
    expect(CONNECTION_STATUSES).toEqual(enumOf('ConnectionStatus'));
    expect(APPLIES_VALUES).toEqual(enumOf('Applies'));
    expect(INSTALL_STAGES).toEqual(enumOf('InstallStage'));
    expect(ROUTE_PROTOCOLS).toEqual(enumOf('RouteProtocol'));
  });

  it.each([
    ['connected', true, true],
    ['connected-edited', true, true],
    ['foreign', true, false],
    ['outdated', true, false],
    ['standby', false, false],
    ['broken-file', false, false],
    ['available', false, false],
  ] as const)('%s: connected for banners %s, preferences editable %s', (status, connected, editable) => {
    expect(countsAsConnected(status)).toBe(connected);
    expect(preferencesEditable(status)).toBe(editable);
  });

  it.each([
    [isConnectionStatus, 'unreadable', true],
    [isConnectionStatus, 'Connected', false],
    [isConnectionStatus, 3, false],
    [isInstallEvent, { type: 'alive' }, true],
    [isInstallEvent, { type: 'anything' }, true],
    [isInstallEvent, { type: 7 }, false],
    [isInstallEvent, [{ type: 'alive' }], false],
    [isInstallEvent, null, false],
    [isLoginEvent, { event: 'authorize', url: 'https://x' }, true],
    [isLoginEvent, { url: 'https://x' }, false],
    [isLoginEvent, 'authorize', false],
  ] as const)('%o of %j is %s', (guard, value, expected) => {
    expect((guard as (v: unknown) => boolean)(value)).toBe(expected);
  });

  it('reads a null outdated reason as the model list, and measured speed results', () => {
    expect(outdatedReason({ outdated: null })).toBe('models');
    expect(outdatedReason({ outdated: 'route' })).toBe('route');
    expect(isMeasured({ ok: false })).toBe(true);
    expect(isMeasured({ ok: false, error: { code: 'X', message: 'm' } })).toBe(false);
    expect(isMeasured({ ok: true, error: { code: 'X', message: 'm' } })).toBe(true);
  });
});
