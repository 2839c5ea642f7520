import type { AppState } from '../appState';
import { createLoadCache } from '../loader';
import type { Recent, SurfaceVersion } from '../records';
import { agent, overviewOf } from './fakes.testing';
import { doctorProblemCount, mergedVersions, shownAgent } from './shown';

const codex = agent({ id: 'codex' });
const kilo = agent({ id: 'kilo' });
const absent = agent({ id: 'grok', connection: 'absent', installed: false });
const unsupported = agent({ id: 'amp', connection: 'unsupported' });

const recent = (agentId: string, at: number): Recent => ({ agent: agentId, dir: null, at });

function state(selected: string | null, agents = [codex, kilo, absent], recents: Recent[] = []): Pick<AppState, 'overview' | 'selected'> {
  return { selected, overview: { status: 'ready', overview: overviewOf(agents, { recents }) } };
}

describe('shownAgent', () => {
  it.each<[string, Pick<AppState, 'overview' | 'selected'>, string | null]>([
    ['none while loading', { selected: 'codex', overview: { status: 'loading' } }, null],
    ['none after a failed load', { selected: 'codex', overview: { status: 'failed', error: 'x' } }, null],
    ['the selected agent', state('kilo'), 'kilo'],
    ['the selected agent even when absent', state('grok'), 'grok'],
    ['none when every agent is absent or unsupported', state(null, [absent, unsupported], [recent('grok', 5)]), null],
    ['none for an empty overview', state(null, []), null],
    ['the most recently used agent', state(null, [codex, kilo], [recent('codex', 1), recent('kilo', 2)]), 'kilo'],
    ['the first of equally recent uses', state(null, [codex, kilo], [recent('kilo', 2), recent('codex', 2)]), 'kilo'],
    ['recent uses of unlisted agents are skipped', state(null, [codex, kilo], [recent('gone', 9), recent('kilo', 1)]), 'kilo'],
    ['a selection that vanished falls back to the recent rule', state('gone', [codex, kilo], [recent('kilo', 1)]), 'kilo'],
    ['the first agent without recent uses', state(null), 'codex'],
  ])('%s', (_, given, expected) => {
    expect(shownAgent(given)?.id ?? null).toBe(expected);
  });
});

describe('mergedVersions', () => {
  const row = (surface: 'app' | 'cli', fresh: boolean, latest: string | null = null): SurfaceVersion => ({
    surface,
    check: latest ? 'update-available' : 'none',
    latest,
    fresh,
  });
  const rows = [row('app', true), row('cli', false)];

  it.each<[string, SurfaceVersion[] | null, SurfaceVersion[]]>([
    ['no fetched rows keep the overview rows', null, rows],
    ['empty fetched rows keep the overview rows', [], rows],
    ['a stale row takes the fetched one of its surface; a fresh one stays', [row('app', true, '9'), row('cli', true, '2.0')], [row('app', true), row('cli', true, '2.0')]],
    ['a stale row without a fetched counterpart stays', [row('app', true, '9')], rows],
  ])('%s', (_, fetched, expected) => {
    expect(mergedVersions(rows, fetched)).toEqual(expected);
  });
});

describe('doctorProblemCount', () => {
  it('counts warnings and failures of the cached report only', () => {
    const cache = createLoadCache();
    expect(doctorProblemCount(cache)).toBeNull();
    const check = (status: string) => ({ id: status, status, group: 'tools', message: '', agent: null });
    cache.entries.set('doctor', { value: { version: '1', gateway: 'g', checks: [check('ok'), check('warn'), check('fail'), check('warn')] }, at: 0 });
    expect(doctorProblemCount(cache)).toBe(3);
  });
});
