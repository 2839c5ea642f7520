import type { Overview } from './records';
import {
  appTransition,
  deepEqual,
  initialAppState,
  overviewTransition,
  type AppState,
  type OverviewState,
} from './appState';
import { IllegalTransition } from './machines/errors';

const overview = (agents: string[]): Overview =>
  ({ agents: agents.map((id) => ({ id, name: id, versions: [{ surface: 'cli', fresh: true }] })), account: null, recents: [], gatewayHost: 'gw', version: '1' }) as unknown as Overview;

describe('deepEqual', () => {
  it.each<[string, unknown, unknown, boolean]>([
    ['same primitives', 1, 1, true],
    ['different primitives', 1, '1', false],
    ['nested equal', { a: [1, { b: null }] }, { a: [1, { b: null }] }, true],
    ['list against object with same keys', [1], { 0: 1 }, false],
    ['missing key with undefined value', { a: undefined }, { b: undefined }, false],
    ['extra key', { a: 1 }, { a: 1, b: 2 }, false],
    ['null against object', null, {}, false],
    ['order of keys does not matter', { a: 1, b: 2 }, { b: 2, a: 1 }, true],
    ['order of list items matters', [1, 2], [2, 1], false],
  ])('%s', (_, a, b, expected) => {
    expect(deepEqual(a, b)).toBe(expected);
    expect(deepEqual(b, a)).toBe(expected);
  });
});

describe('overview transitions', () => {
  const first = overview(['a']);
  const ready: OverviewState = { status: 'ready', overview: first };
  const remembered: OverviewState = { status: 'ready', overview: first, remembered: true };
  const failed: OverviewState = { status: 'failed', error: new Error('x') };

  it('never blanks a shown overview on a refresh request', () => {
    expect(overviewTransition(ready, { type: 'requested' })).toBe(ready);
    expect(overviewTransition(failed, { type: 'requested' })).toEqual({ status: 'loading' });
  });

  it('keeps the same object when a deeply equal overview arrives', () => {
    expect(overviewTransition(ready, { type: 'loaded', overview: overview(['a']) })).toBe(ready);
  });

  it('replaces the remembered overview even with an equal fresh one, ending the remembered state', () => {
    const next = overviewTransition(remembered, { type: 'loaded', overview: overview(['a']) });
    expect(next).not.toBe(remembered);
    expect(next).toEqual({ status: 'ready', overview: overview(['a']) });
  });

  it('shows a remembered overview only while loading', () => {
    expect(overviewTransition({ status: 'loading' }, { type: 'remembered', overview: first })).toEqual(remembered);
    expect(overviewTransition(ready, { type: 'remembered', overview: overview(['old']) })).toBe(ready);
    expect(overviewTransition(failed, { type: 'remembered', overview: overview(['old']) })).toBe(failed);
  });

  it('turns a failed refresh into the failed state from any state', () => {
    const error = new Error('down');
    for (const state of [ready, remembered, failed, { status: 'loading' } as OverviewState]) {
      expect(overviewTransition(state, { type: 'failed', error })).toEqual({ status: 'failed', error });
    }
  });
});

describe('appTransition', () => {
  const base = initialAppState();

  it('leaves the whole state untouched when the overview did not change', () => {
    const ready = appTransition(base, { type: 'overview', event: { type: 'loaded', overview: overview(['a']) } });
    expect(appTransition(ready, { type: 'overview', event: { type: 'loaded', overview: overview(['a']) } })).toBe(ready);
    expect(appTransition(ready, { type: 'overview', event: { type: 'requested' } })).toBe(ready);
  });

  it.each<[string, Partial<AppState>, Parameters<typeof appTransition>[1], Partial<AppState>]>([
    ['select closes settings and shows the agent page', { view: 'doctor', settings: 'routes' }, { type: 'selected', agent: 'codex' }, { selected: 'codex', view: 'agent', settings: null }],
    ['view closes settings', { settings: 'about' }, { type: 'viewed', view: 'models' }, { view: 'models', settings: null }],
    ['settings opened with a section', {}, { type: 'settings-opened', section: 'routes' }, { settings: 'routes' }],
    ['settings opened again keeps the open section', { settings: 'about' }, { type: 'settings-opened' }, { settings: 'about' }],
    ['settings opened first time shows general', {}, { type: 'settings-opened' }, { settings: 'general' }],
    ['settings closed', { settings: 'account' }, { type: 'settings-closed' }, { settings: null }],
  ])('%s', (_, from, event, expected) => {
    expect(appTransition({ ...base, ...from }, event)).toMatchObject(expected);
  });

  it.each<[string, Partial<AppState>, Parameters<typeof appTransition>[1]]>([
    ['settings closed when none is open', {}, { type: 'settings-closed' }],
    ['the same agent selected again', { selected: 'a' }, { type: 'selected', agent: 'a' }],
    ['the shown view again', { view: 'doctor' }, { type: 'viewed', view: 'doctor' }],
    ['the open section again', { settings: 'routes' }, { type: 'settings-opened', section: 'routes' }],
    ['an unknown toast dismissed', {}, { type: 'toast-dismissed', id: 42 }],
  ])('unchanged: %s', (_, from, event) => {
    const state = { ...base, ...from };
    expect(appTransition(state, event)).toBe(state);
  });

  it('keeps entries only for agents that are not idle', () => {
    const error = new Error('failed');
    let state = appTransition(base, { type: 'operation', agent: 'a', event: 'connect' });
    expect(state.operations.get('a')).toEqual({ state: 'connecting' });
    state = appTransition(state, { type: 'operation', agent: 'a', event: 'failed', error });
    expect(state.operations.get('a')).toEqual({ state: 'failed', error, from: 'connecting' });
    state = appTransition(state, { type: 'operation', agent: 'a', event: 'dismiss' });
    expect(state.operations.has('a')).toBe(false);
    expect(base.operations.size).toBe(0);
  });

  it('refuses dismiss on an idle agent and keeps the state', () => {
    expect(() => appTransition(base, { type: 'operation', agent: 'a', event: 'dismiss' })).toThrow(IllegalTransition);
  });

  it('moves a toast with a repeated message to the end under a new id', () => {
    let state = appTransition(base, { type: 'toasted', toast: { tone: 'success', message: 'one' } });
    state = appTransition(state, { type: 'toasted', toast: { tone: 'warning', message: 'two' } });
    state = appTransition(state, { type: 'toasted', toast: { tone: 'success', message: 'one', lasting: true } });
    expect(state.toasts).toEqual([
      { tone: 'warning', message: 'two', id: 2 },
      { tone: 'success', message: 'one', lasting: true, id: 3 },
    ]);
    expect(state.nextToast).toBe(4);
    expect(appTransition(state, { type: 'toast-dismissed', id: 2 }).toasts.map((t) => t.id)).toEqual([3]);
  });
});
