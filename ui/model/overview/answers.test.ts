import type { Agent } from '../records';
import {
  canOpenProjects,
  configKey,
  configLoader,
  hasConfig,
  hasStaleVersions,
  modelsKey,
  sessionsLoader,
  versionsKey,
} from './answers';
import { configIntact } from '../../tests/fixtures/answers';
import { createApp } from './app';
import { agent, overviewOf, scriptedTool, settle } from './fakes.testing';

vi.mock('../problems', () => ({ logProblem: vi.fn() }));

describe('cache keys', () => {
  it.each<[string, string]>([
    [versionsKey({ id: 'codex', appPath: '/Applications/Codex.app', appVersion: '1.2', cliVersion: null }), 'versions:codex:1:1.2:'],
    [versionsKey({ id: 'kilo', appPath: null, appVersion: null, cliVersion: '0.9' }), 'versions:kilo:0::0.9'],
    [modelsKey(null), 'models:'],
    [modelsKey({ keyPreview: 'qk-…9f3a' }), 'models:qk-…9f3a'],
    [configKey('pi'), 'config:pi'],
  ])('%s', (key, expected) => {
    expect(key).toBe(expected);
  });
});

describe('when answers are wanted', () => {
  it.each<[string, Partial<Agent>, boolean]>([
    ['connected with a file', { connection: 'connected', configFile: '/c' }, true],
    ['broken helper with a file', { connection: 'broken-helper', configFile: '/c' }, true],
    ['connected without a file', { connection: 'connected', configFile: null }, false],
    ['available with a file', { connection: 'available', configFile: '/c' }, false],
    ['foreign with a file', { connection: 'foreign', configFile: '/c' }, false],
  ])('configuration: %s', (_, fields, expected) => {
    expect(hasConfig(agent({ id: 'a', ...fields }))).toBe(expected);
  });

  it.each<[string, Partial<Agent>, boolean]>([
    ['command line installed', {}, true],
    ['absent', { connection: 'absent' }, false],
    ['desktop form only', { surfaces: ['desktop'] }, false],
    ['not installed', { installed: false }, false],
    ['application without a command-line version', { appPath: '/A.app', cliVersion: null }, false],
    ['no application and no version', { appPath: null, cliVersion: null }, true],
  ])('sessions: %s', (_, fields, expected) => {
    expect(canOpenProjects(agent({ id: 'a', ...fields }))).toBe(expected);
  });

  it.each<[string, Partial<Agent>, boolean]>([
    ['a stale row', { versions: [{ surface: 'cli', check: 'none', latest: null, fresh: false }] }, true],
    ['stale but not installed', { versions: [{ surface: 'cli', check: 'not-installed', latest: null, fresh: false }] }, false],
    ['stale but unsupported', { versions: [{ surface: 'app', check: 'unsupported', latest: null, fresh: false }] }, false],
    ['fresh rows', { versions: [{ surface: 'cli', check: 'update-available', latest: '2', fresh: true }] }, false],
    ['agent not installed', { installed: false, versions: [{ surface: 'cli', check: 'none', latest: null, fresh: false }] }, false],
  ])('versions: %s', (_, fields, expected) => {
    expect(hasStaleVersions(agent({ id: 'a', ...fields }))).toBe(expected);
  });
});

describe('answers following the overview', () => {
  function setup() {
    const { tool, calls } = scriptedTool('overview', 'config', 'sessions');
    const app = createApp({ tool });
    async function refreshWith(agents: Agent[]) {
      const done = app.actions.refresh();
      calls.overview[calls.overview.length - 1]!.answer.resolve(overviewOf(agents));
      await done;
    }
    return { app, calls, refreshWith };
  }

  it('reloads the configuration after a refresh while the agent still has one, and stops with its view', async () => {
    const { app, calls, refreshWith } = setup();
    await refreshWith([agent({ id: 'codex', configFile: '/c' })]);
    const loader = configLoader(app, 'codex');
    loader.start();
    calls.config[0]!.answer.resolve({ ...configIntact, file: '/c' });
    await settle();
    expect(app.cache.peek('config:codex')).toBeDefined();

    await refreshWith([agent({ id: 'codex', configFile: '/c' })]);
    // The refresh dropped the cached configuration and asked again.
    expect(calls.config).toHaveLength(2);
    await refreshWith([agent({ id: 'codex', connection: 'available', configFile: '/c' })]);
    await refreshWith([]);
    expect(calls.config).toHaveLength(2);

    loader.stop();
    await refreshWith([agent({ id: 'codex', configFile: '/c' })]);
    expect(calls.config).toHaveLength(2);
  });

  it('reloads sessions after a refresh unless a load is already running, and asks for 200', async () => {
    const { app, calls, refreshWith } = setup();
    await refreshWith([agent({ id: 'pi' })]);
    const loader = sessionsLoader(app, 'pi');
    loader.start();
    expect(calls.sessions[0]!.args).toEqual(['pi', { limit: 200 }]);
    await refreshWith([agent({ id: 'pi' })]);
    expect(calls.sessions).toHaveLength(1);
    calls.sessions[0]!.answer.resolve({ agent: 'pi', supported: true, sessions: [], line: null });
    await settle();
    await refreshWith([agent({ id: 'pi' })]);
    expect(calls.sessions).toHaveLength(2);
  });
});
