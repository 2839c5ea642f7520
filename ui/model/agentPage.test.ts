import { describe, expect, it } from 'vitest';
import type { Agent, Recent } from './records';
import { agents, demoOverview } from '../tests/fixtures';
import en from './catalog/en.json';
import { agentPageModel, folderKey, type AgentPageInput, type AgentPageModel, type RouteRow } from './agentPage';

const HOST = demoOverview.gatewayHost;

function model(agent: Agent, extra: Partial<AgentPageInput> = {}): AgentPageModel {
  return agentPageModel({ agent, recents: demoOverview.recents, gatewayHost: HOST, signedIn: true, ...extra });
}

function named(name: string, fields: Record<string, unknown> = {}): Error {
  return Object.assign(new Error(name), { name, ...fields });
}

const blockKinds = (m: AgentPageModel) => m.blocks.map((b) => b.kind);
const rowIds = (rows: RouteRow[]) => rows.map((r) => (r.id === 'route' ? `route:${r.route.id}` : r.id === 'missing' ? `missing:${r.routeId}` : r.id));

describe('agent page model of the demo world', () => {
  const cases: Array<[string, Agent, string, [string, string, string | null], string[]]> = [
    ['claude-code', agents.claudeCode, 'connected', ['success', 'status.connected', 'main.route.tool'], ['routes', 'config', 'projects', 'versions']],
    ['claude-desktop', agents.claudeDesktop, 'connected', ['success', 'status.connected', 'main.route.gateway'], ['routes', 'bundled-code', 'config', 'versions']],
    ['codex', agents.codex, 'outdated', ['danger', 'status.outdated', 'main.route.gateway'], ['strip', 'routes', 'config', 'projects', 'versions']],
    ['copilot', agents.copilot, 'broken', ['danger', 'status.repair', 'main.route.gateway'], ['strip', 'routes', 'config', 'projects', 'versions']],
    ['gemini', agents.gemini, 'outdated', ['danger', 'status.outdated', 'main.route.gateway'], ['strip', 'routes', 'config', 'projects', 'experimental-note', 'versions']],
    ['grok', agents.grok, 'broken', ['danger', 'status.repair', 'main.route.gateway'], ['strip', 'routes', 'config', 'projects', 'versions']],
    ['hermes', agents.hermes, 'overridden', ['danger', 'status.overridden', 'main.route.other'], ['strip', 'routes', 'config', 'projects', 'versions']],
    ['kilo', agents.kilo, 'foreign', ['success', 'status.connected', 'main.route.gateway'], ['strip', 'routes-problem', 'routes', 'projects', 'versions']],
    ['opencode', agents.opencode, 'standby', ['hollow', 'status.standby', 'main.route.own'], ['routes', 'config', 'projects', 'versions']],
    ['pi', agents.pi, 'unreadable', ['danger', 'status.unreadable', null], ['strip', 'projects', 'versions']],
    ['qwen', agents.qwen, 'launch', ['neutral', 'status.ready', 'main.route.launch'], ['launch-card', 'projects', 'versions']],
    ['workbuddy', agents.workbuddy, 'absent', ['hollow', 'status.absent', null], ['missing']],
    ['deepseek', agents.deepseek, 'absent', ['hollow', 'status.absent', null], ['missing', 'installs']],
    ['amp', agents.amp, 'unsupported', ['hollow', 'status.unsupported', null], ['strip', 'experimental-note']],
  ];

  it.each(cases)('%s: kind, chip and blocks in order', (_id, agent, kind, [tone, state, route], blocks) => {
    const m = model(agent);
    expect(m.kind).toBe(kind);
    expect(m.chip.tone).toBe(tone);
    expect(m.chip.state).toBe(state);
    expect(m.chip.route?.key ?? null).toBe(route);
    expect(blockKinds(m)).toEqual(blocks);
  });

  it('signed out, a launch agent gets the bring-your-own-key note after its card', () => {
    expect(blockKinds(model(agents.qwen, { signedIn: false }))).toEqual(['launch-card', 'byok-note', 'projects', 'versions']);
  });

  it('names the custom route in use on the chip and lists it between own, gateway and the others', () => {
    const m = model(agents.claudeCode);
    expect(m.routeName).toBe('Corp EU');
    expect(m.chip.route).toEqual({ key: 'main.route.tool', params: { tool: 'Corp EU' } });
    const block = m.blocks.find((b) => b.kind === 'routes');
    if (block?.kind !== 'routes') throw new Error('no route list');
    expect(rowIds(block.list.rows)).toEqual(['own', 'gateway', 'route:corp-eu', 'route:lab']);
    const [own, gateway, corp, lab] = block.list.rows;
    expect(own).toMatchObject({ state: 'standby', subtitle: { key: 'main.route.own.backedUp' } });
    expect(own?.control).toMatchObject({ action: { kind: 'disconnect', label: 'main.thirdParty.switch.use', icon: 'swap' } });
    expect(gateway).toMatchObject({ state: 'standby', subtitle: { key: 'main.route.gateway.viaRoute', params: { host: HOST } } });
    expect(gateway?.control).toMatchObject({ action: { kind: 'use-route', route: null, tooltip: { key: 'tip.switchGateway' } } });
    expect(corp).toMatchObject({ state: 'in-use', control: { inUse: 'main.thirdParty.switch.inUse' } });
    expect(lab?.control).toMatchObject({ action: { kind: 'use-route', icon: 'swap', tooltip: { key: 'tip.switch', params: { route: 'Lab' } } } });
    expect(block.list.back).toBeNull();
  });

  it('the header opens the app where there is one, else the terminal, and gives way to a primary strip action', () => {
    expect(model(agents.claudeDesktop).header).toMatchObject({ kind: 'open-app', primary: true, label: 'main.action.openApp', icon: 'window' });
    expect(model(agents.claudeCode).header).toMatchObject({ kind: 'open-terminal', primary: true, label: 'main.action.openShort' });
    expect(model(agents.codex).header).toMatchObject({ kind: 'open-app', primary: false });
    expect(model(agents.kilo).header?.primary).toBe(true); // takeover is not primary
    expect(model(agents.workbuddy).header).toBeNull();
    expect(model(agents.amp).header).toBeNull();
  });

  it('the more menu offers usage for present agents and reveal for a config file', () => {
    expect(model(agents.claudeCode).more).toEqual(['usage', 'reveal']);
    expect(model(agents.qwen).more).toEqual(['usage']);
    expect(model(agents.workbuddy).more).toEqual([]);
  });
});

describe('route lists', () => {
  const corp = { id: 'corp', name: 'Corp', host: 'llm.corp.example', source: 'manual' };

  it('a launch agent with custom routes gets a third-party list in default mode', () => {
    const agent = { ...agents.qwen, routes: [corp] };
    const m = model(agent);
    expect(m.chip).toEqual({ tone: 'neutral', state: 'status.ready', route: { key: 'main.route.launch', params: {} } });
    expect(blockKinds(m)).toEqual(['launch-card', 'third-party', 'projects', 'versions']);
    const block = m.blocks.find((b) => b.kind === 'third-party');
    if (block?.kind !== 'third-party') throw new Error('no list');
    expect(block.list.mode).toBe('default');
    expect(block.list.rows).toHaveLength(1);
    expect(block.list.rows[0]?.control).toMatchObject({
      action: { kind: 'use-route', label: 'main.thirdParty.default.use', icon: 'pin', tooltip: { key: 'tip.default', params: { route: 'Corp' } } },
    });
    expect(block.list.back).toBeNull();
  });

  it('a launch agent defaulting to a custom route offers a quiet way back to the gateway', () => {
    const m = model({ ...agents.qwen, routes: [corp], routeId: 'corp' });
    const block = m.blocks.find((b) => b.kind === 'third-party');
    if (block?.kind !== 'third-party') throw new Error('no list');
    expect(block.list.rows[0]?.control).toEqual({ inUse: 'main.thirdParty.default.inUse' });
    expect(block.list.back).toMatchObject({ kind: 'use-route', route: null, quiet: true, label: 'main.thirdParty.backToGateway', icon: 'back' });
    // A launch agent's chip never names a route: only the switch mode does.
    expect(m.routeName).toBeNull();
    // Signed out with a custom route listed, the key note is not needed.
    expect(blockKinds(model({ ...agents.qwen, routes: [corp] }, { signedIn: false }))).not.toContain('byok-note');
  });

  it('a connected agent whose route is gone shows a missing row and the via-route rows', () => {
    const m = model({ ...agents.claudeCode, routeId: 'retired' });
    expect(m.routeName).toBe('retired');
    const block = m.blocks.find((b) => b.kind === 'routes');
    if (block?.kind !== 'routes') throw new Error('no list');
    expect(rowIds(block.list.rows)).toEqual(['own', 'gateway', 'route:corp-eu', 'route:lab', 'missing:retired']);
    expect(block.list.rows[1]?.subtitle?.key).toBe('main.route.gateway.viaRoute');
    expect(block.list.rows[4]).toMatchObject({ state: 'attention', control: null });
  });

  const gatewayRow = (agent: Agent, extra: Partial<AgentPageInput> = {}) => {
    const block = model(agent, extra).blocks.find((b) => b.kind === 'routes');
    if (block?.kind !== 'routes') throw new Error('no list');
    return block.list.rows;
  };

  it.each([
    ['connected without a model', agents.claudeDesktop, 'in-use', 'main.route.gateway.active', { inUse: 'main.route.inUse' }],
    ['outdated with no reason reads as models', agents.gemini, 'attention', 'main.route.gateway.outdated.models', { action: { kind: 'update' } }],
    ['outdated key', agents.codex, 'attention', 'main.route.gateway.outdated.key', { action: { kind: 'update', primary: false } }],
    ['foreign', agents.kilo, 'in-use', 'main.route.gateway.foreign', { inUse: 'main.route.inUse' }],
    ['overridden', agents.hermes, 'attention', 'main.route.gateway.overridden', { action: { kind: 'reconnect' } }],
    ['broken', agents.copilot, 'attention', 'main.route.gateway.broken', { action: { kind: 'repair' } }],
    ['standby', agents.opencode, 'standby', 'main.route.gateway.standby', { action: { kind: 'use-route', route: null } }],
  ])('gateway row when %s', (_label, agent, state, subtitle, control) => {
    const gateway = gatewayRow(agent).find((r) => r.id === 'gateway');
    expect(gateway).toMatchObject({ state, subtitle: { key: subtitle }, control });
  });

  it('connected with a default model names it on the gateway row', () => {
    const rows = gatewayRow({ ...agents.claudeDesktop, defaultModel: 'm-1' });
    expect(rows[1]?.subtitle).toEqual({ key: 'main.route.gateway.activeModel', params: { host: HOST, model: 'm-1' } });
  });

  it('standby: own settings in use, switching back to the gateway offered', () => {
    const [own] = gatewayRow(agents.opencode);
    expect(own).toMatchObject({ state: 'in-use', subtitle: { key: 'main.route.own.standby.generic' }, control: { inUse: 'main.route.inUse' } });
  });

  it('a connected agent with settings set aside switches to own through the route action, not disconnect', () => {
    const [own] = gatewayRow({ ...agents.claudeDesktop, standby: true });
    expect(own?.control).toMatchObject({ action: { kind: 'use-route', route: 'own', tooltip: { key: 'tip.switchOwn' } } });
  });

  it('a connectable agent offers connect on the gateway row, and asks for sign-in there when signed out', () => {
    const agent = { ...agents.claudeCode, connection: 'available' as const, routeId: null, routes: [] };
    const signedIn = gatewayRow(agent);
    expect(signedIn[0]).toMatchObject({ state: 'in-use', subtitle: { key: 'main.route.own.current' } });
    expect(signedIn[1]).toMatchObject({ subtitle: { key: 'main.route.gateway.offer' }, control: { action: { kind: 'connect', primary: false } } });
    expect(gatewayRow(agent, { signedIn: false })[1]?.subtitle?.key).toBe('main.route.gateway.signIn');
    const m = model(agent);
    expect(blockKinds(m)).toEqual(['strip', 'routes', 'what-happens', 'projects', 'versions']);
    expect(m.blocks[0]).toMatchObject({ strip: { tone: 'neutral', title: null, body: { key: 'main.intro.connectable' }, action: { kind: 'connect', primary: true } } });
    expect(blockKinds(model(agent, { signedIn: false }))).toEqual(['routes', 'byok-note', 'what-happens', 'projects', 'versions']);
  });

  it('a running disconnect stays itself as the own control; otherwise it reads as a switch', () => {
    const [own] = gatewayRow(agents.claudeDesktop, { operation: { state: 'disconnecting' } });
    expect(own?.control).toMatchObject({ action: { kind: 'disconnect', status: 'running', label: 'main.action.disconnecting' } });
  });
});

describe('operation state on the page', () => {
  it.each([
    ['idle', { state: 'idle' }, 'ready'],
    ['another operation running', { state: 'connecting' }, { blocked: 'main.disabled.busy' }],
    ['uninstalling', { state: 'uninstalling' }, { blocked: 'main.disabled.busy' }],
    ['installing', { state: 'installing' }, 'ready'],
    ['failed', { state: 'failed', error: new Error('x'), from: 'connecting' }, 'ready'],
  ])('header while %s', (_label, operation, status) => {
    const m = model(agents.claudeCode, { operation });
    expect(m.header?.status).toEqual(status);
    expect(m.openStatus).toEqual(status);
    expect(m.projectsOpenable).toBe(status === 'ready');
  });

  it('a broken-file agent cannot be opened and offers no projects to open', () => {
    const m = model(agents.grok);
    expect(m.header?.status).toEqual({ blocked: 'main.openBlocked' });
    expect(m.projectsOpenable).toBe(false);
  });

  it('actions follow the operation: running label while busy, blocked reasons otherwise', () => {
    const connecting = model(agents.copilot, { operation: { state: 'connecting' } });
    expect(connecting.blocks[0]).toMatchObject({ strip: { action: { kind: 'repair', status: 'running', label: 'main.action.repairing' } } });
    expect(connecting.disconnect?.status).toEqual({ blocked: 'main.disabled.busy' });
    const failed = model(agents.copilot, { operation: { state: 'failed', error: new Error('x'), from: 'connecting' } });
    expect(failed.disconnect?.status).toEqual({ blocked: 'main.disabled.failed' });
    expect(blockKinds(failed)[0]).toBe('failure');
    expect(failed.model.changeable).toBe(false);
  });

  it('the model can be changed only when selectable and idle, with the agent note', () => {
    expect(model(agents.codex).model).toEqual({ value: 'gpt-5-codex', changeable: true, note: 'main.modelPicker.note.codex' });
    expect(model(agents.claudeCode, { operation: { state: 'disconnecting' } }).model.changeable).toBe(false);
    expect(model(agents.copilot).model.changeable).toBe(false);
  });

  it('offers no disconnect where the tool refuses it', () => {
    expect(model(agents.kilo).disconnect).toBeNull();
    expect(model(agents.pi).disconnect).toBeNull();
    expect(model(agents.claudeCode).disconnect).toMatchObject({ kind: 'disconnect', primary: false, icon: 'unplug', tooltip: { key: 'tip.disconnect', params: { name: 'Claude Code' } } });
  });
});

describe('install display', () => {
  const fetchable = agents.workbuddy;
  const log = (track: string, fields: Partial<{ finished: unknown; samples: unknown[]; floor: number | null }> = {}) => ({
    track,
    finished: null,
    samples: [],
    floor: null,
    ...fields,
  });

  it('a fetchable absent agent offers to fetch, or to resume an interrupted download', () => {
    const fresh = model(fetchable);
    expect(fresh.blocks[0]).toMatchObject({
      kind: 'missing',
      panel: { body: { key: 'main.intro.fetchable' }, action: { kind: 'install', primary: true, label: 'main.action.fetch', tooltip: { key: 'tip.fetch' } }, phase: null, launchNote: false },
    });
    const resumed = model(fetchable, { installLog: log('install', { samples: [{ at: 1, received: 10 }] }) });
    expect(resumed.blocks[0]).toMatchObject({ panel: { action: { label: 'main.action.resume' } } });
    const done = model(fetchable, { installLog: log('install', { samples: [{ at: 1, received: 10 }], finished: { ok: false, exitCode: 1 } }) });
    expect(done.blocks[0]).toMatchObject({ panel: { action: { label: 'main.action.fetch' } } });
  });

  it.each([
    ['installable', { installable: true, installs: [{ surface: 'cli' as const, installed: false, way: 'command' as const, removal: null }] }, 'main.intro.installable', 'install'],
    ['a download page', { installable: false, downloadUrl: 'https://x.example/dl', installs: [] }, 'main.intro.download', 'download'],
    ['nothing at all', { installable: false, downloadUrl: null, installs: [] }, 'main.intro.absent', null],
  ])('missing panel of an agent with %s', (_label, fields, body, action) => {
    const m = model({ ...fetchable, ...fields });
    const block = m.blocks.find((b) => b.kind === 'missing');
    if (block?.kind !== 'missing') throw new Error('no panel');
    expect(block.panel.body.key).toBe(body);
    expect(block.panel.action?.kind ?? null).toBe(action);
  });

  it('a failed install of an absent agent stays in the missing panel; the Node.js error gets its own block', () => {
    const failedInstall = { state: 'failed', error: named('InstallFailed', { exitCode: 1 }), from: 'installing' };
    const m = model(fetchable, { operation: failedInstall, installLog: log('install') });
    expect(blockKinds(m)).toEqual(['missing']);
    expect(m.blocks[0]).toMatchObject({ panel: { phase: 'failed', action: { status: 'ready' } } });

    const noNode = { state: 'failed', error: named('QorError', { code: 'QOR_INSTALL_NO_NPM' }), from: 'installing' };
    const n = model(fetchable, { operation: noNode, installLog: log('install') });
    expect(blockKinds(n)).toEqual(['node-needed', 'missing']);
    expect(n.blocks[1]).toMatchObject({ panel: { phase: null, action: { status: { blocked: 'main.disabled.failed' } } } });
  });

  it('while installing, the missing panel shows progress and no action', () => {
    const m = model(fetchable, { operation: { state: 'installing' }, installLog: log('install') });
    expect(m.blocks[0]).toMatchObject({ panel: { phase: 'running', action: null } });
  });

  it('an install that failed outside the install display shows a failure block', () => {
    const m = model(agents.claudeCode, { operation: { state: 'failed', error: named('InstallFailed', { exitCode: 2 }), from: 'installing' } });
    expect(blockKinds(m)[0]).toBe('failure');
  });

  const twoWays: Agent = {
    ...agents.codex,
    installed: true,
    appPath: null,
    appVersion: null,
    installs: [
      { surface: 'app', installed: false, way: 'handoff', removal: 'trash' },
      { surface: 'cli', installed: true, way: 'command', removal: 'command' },
    ],
  };

  it('installs rows come first when the app is missing, with the fetch action on the app row', () => {
    const m = model(twoWays);
    expect(blockKinds(m).slice(0, 2)).toEqual(['strip', 'installs']);
    const block = m.blocks[1];
    if (block?.kind !== 'installs') throw new Error('no installs');
    expect(block.rows[0]).toMatchObject({ surface: 'app', installed: false, version: null, note: null, phase: null, action: { kind: 'install-surface', surface: 'app', primary: false, label: 'main.action.fetch', tooltip: { key: 'tip.fetch' } } });
    expect(block.rows[1]).toMatchObject({ surface: 'cli', installed: true, version: '0.46.0', action: null });
  });

  it('the install phase goes to the surface of the running track, else the first command way not installed', () => {
    const both: Agent = {
      ...twoWays,
      installs: [
        { surface: 'app', installed: false, way: 'handoff', removal: 'trash' },
        { surface: 'cli', installed: false, way: 'command', removal: 'command' },
      ],
    };
    const phases = (extra: Partial<AgentPageInput>) => {
      const block = model(both, extra).blocks.find((b) => b.kind === 'installs');
      if (block?.kind !== 'installs') throw new Error('no installs');
      return block.rows.map((r) => [r.phase, r.action?.status ?? null]);
    };
    expect(phases({ operation: { state: 'installing' }, installLog: log('install:app') })).toEqual([
      ['running', null],
      [null, { blocked: 'main.disabled.busy' }],
    ]);
    expect(phases({ operation: { state: 'installing' }, installLog: log('install') })).toEqual([
      [null, { blocked: 'main.disabled.busy' }],
      ['running', null],
    ]);
    const failed = { state: 'failed', error: named('InstallTimedOut', { reason: 'stalled', seconds: 600 }), from: 'installing' };
    expect(phases({ operation: failed, installLog: log('install:app') })).toEqual([
      ['failed', 'ready'],
      [null, { blocked: 'main.disabled.failed' }],
    ]);
    // Shown in the row, so no failure block on top.
    expect(blockKinds(model(both, { operation: failed, installLog: log('install:app') }))).not.toContain('failure');
    // Fetching the code package is not an install of either surface.
    const preparing = model({ ...both, bundledCode: { state: 'stuck', version: '1' } }, { operation: { state: 'installing' }, installLog: log('prepare') });
    const rows = preparing.blocks.find((b) => b.kind === 'installs');
    expect(rows?.kind === 'installs' && rows.rows.map((r) => r.phase)).toEqual([null, null]);
    expect(preparing.blocks.find((b) => b.kind === 'bundled-code')).toMatchObject({ row: { phase: 'running' } });
  });

  it('the code package row appears when stuck or while fetching, with the prepare action', () => {
    expect(model(agents.claudeDesktop).blocks.find((b) => b.kind === 'bundled-code')).toMatchObject({
      row: { version: '2.1.4', phase: null, action: { kind: 'prepare-code', primary: false, label: 'main.action.prepareCode', status: 'ready' } },
    });
    // The codex package is in order: no row unless it is being fetched.
    expect(blockKinds(model(agents.codex))).not.toContain('bundled-code');
    const fetching = model(agents.codex, { operation: { state: 'installing' }, installLog: log('prepare') });
    expect(fetching.blocks.find((b) => b.kind === 'bundled-code')).toMatchObject({ row: { phase: 'running', action: null } });
  });

  it('uninstall plans say when uninstalling disconnects or leaves a changed config behind', () => {
    expect(model(agents.claudeCode).uninstalls).toEqual([
      { surface: 'cli', removal: 'command', disconnects: true, leavesConfig: false, status: 'ready' },
    ]);
    expect(model(agents.hermes).uninstalls[0]).toMatchObject({ disconnects: false, leavesConfig: true });
    // Two installed surfaces: removing one leaves the other connected.
    expect(model(agents.codex).uninstalls.map((p) => [p.surface, p.disconnects])).toEqual([
      ['app', false],
      ['cli', false],
    ]);
    expect(model(agents.gemini).uninstalls).toEqual([]); // no removal way
    expect(model(agents.amp).uninstalls).toEqual([]); // the tool refuses
    expect(model(agents.claudeCode, { operation: { state: 'connecting' } }).uninstalls[0]?.status).toEqual({ blocked: 'main.disabled.busy' });
  });
});

describe('recent projects', () => {
  it.each([
    ['/a/b', '/a/b'],
    ['/a/b/', '/a/b'],
    ['/a/b//\\', '/a/b'],
    ['C:\\work\\', 'C:\\work'],
    ['/', '/'],
    ['///', '/'],
    ['', ''],
    ['b/', 'b'],
  ])('a folder %j compares as %j', (dir, key) => {
    expect(folderKey(dir)).toBe(key);
  });

  it('merges recents and session folders that differ by a trailing slash, keeping the later time', () => {
    const recents: Recent[] = [
      { agent: 'claude-code', dir: '/w/app', at: 100 },
      { agent: 'claude-code', dir: null, at: 900 },
      { agent: 'codex', dir: '/w/other', at: 999 },
    ];
    const m = model(agents.claudeCode, {
      recents,
      sessions: [
        { dir: '/w/app/', updatedAt: new Date(500).toISOString() },
        { dir: '/w/lib', updatedAt: null },
        { dir: '/w/bad', updatedAt: 'not a date' },
      ],
    });
    expect(m.projects).toEqual([{ dir: '/w/app/', name: 'app', at: 500 }]);
  });

  it('keeps the first on equal times, sorts newest first and keeps five', () => {
    const recents: Recent[] = [
      ...[1, 2, 3, 4, 5, 6].map((n) => ({ agent: 'x', dir: `/p/${n}`, at: n })),
      { agent: 'x', dir: '/p/6\\', at: 6 },
      { agent: 'x', dir: '/', at: 0 },
    ];
    const m = model({ ...agents.claudeCode, id: 'x' }, { recents });
    expect(m.projects.map((p) => p.dir)).toEqual(['/p/6', '/p/5', '/p/4', '/p/3', '/p/2']);
  });
});

describe('versions line', () => {
  const line = (agent: Agent) => {
    const block = model(agent).blocks.find((b) => b.kind === 'versions');
    return block?.kind === 'versions' ? block.line : null;
  };

  it.each([
    ['one surface with an update', agents.claudeCode, [{ key: 'main.version.installedUpdate', params: { version: '2.1.4', latest: '2.2.0' } }], true],
    ['an app without updates', agents.claudeDesktop, [{ key: 'main.version.installed', params: { version: '0.14.2' } }], false],
    [
      'two surfaces',
      agents.codex,
      [
        { key: 'main.version.app', params: { version: '1.3.0' } },
        { key: 'main.version.cliUpdate', params: { version: '0.46.0', latest: '0.47.1' } },
      ],
      true,
    ],
    ['one surface, version unknown', { ...agents.grok, cliVersion: null }, [{ key: 'main.version.installedUnknown', params: {} }], false],
    [
      'two surfaces, neither version known',
      { ...agents.codex, appVersion: null, cliVersion: null },
      [{ key: 'main.version.installedUnknownUpdate', params: { latest: '0.47.1' } }],
      true,
    ],
  ])('%s', (_label, agent, parts, update) => {
    expect(line(agent)).toEqual({ parts, update });
  });

  it('uses the rows it is given over the overview rows', () => {
    const m = model(agents.claudeDesktop, { versions: [{ surface: 'app', check: 'update-available', latest: '0.15.0', fresh: true }] });
    expect(m.blocks[m.blocks.length - 1]).toEqual({
      kind: 'versions',
      line: { parts: [{ key: 'main.version.installedUpdate', params: { version: '0.14.2', latest: '0.15.0' } }], update: true },
    });
  });
});

describe('every key of the page model is in the catalog', () => {
  const catalog = en as Record<string, string>;
  const KEY_FIELDS = new Set(['key', 'label', 'title', 'inUse', 'blocked', 'note']);

  function keys(value: unknown, out: string[]): string[] {
    if (Array.isArray(value)) value.forEach((v) => keys(v, out));
    else if (typeof value === 'object' && value !== null) {
      for (const [field, v] of Object.entries(value)) {
        if (field === 'route' || field === 'error') continue; // records, not messages
        if (KEY_FIELDS.has(field) && typeof v === 'string') out.push(v);
        else keys(v, out);
      }
    }
    return out;
  }

  const states = [{ state: 'idle' }, { state: 'connecting' }, { state: 'installing' }, { state: 'failed', error: new Error('x'), from: 'connecting' }];
  // With a vanished route as well, so the missing-route rows are drawn too.
  const all = Object.values(agents).flatMap((agent) =>
    [agent, { ...agent, routeId: agent.routeId ?? 'gone' }].flatMap((a) =>
      states.flatMap((operation) => [true, false].map((signedIn) => model(a, { operation, signedIn }))),
    ),
  );

  it('for every demo agent, operation state and sign-in', () => {
    const used = new Set(all.flatMap((m) => [m.chip.state, ...keys(m, [])]));
    expect([...used].filter((k) => !(k in catalog))).toEqual([]);
  });
});
