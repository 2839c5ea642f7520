import { setLogSink } from '../problems';
import { activate, runPlain, type PopoverActionDeps } from './activate';
import type { PopoverAction } from './model';
import { createPopoverViewStore } from './state';

interface Deferred {
  resolve(): void;
  reject(error: unknown): void;
}

function harness() {
  const calls: unknown[][] = [];
  const waiting: Deferred[] = [];
  const pending = (...call: unknown[]) => {
    calls.push(call);
    return new Promise<void>((resolve, reject) => waiting.push({ resolve, reject }));
  };
  const deps: PopoverActionDeps = {
    open: (agent, options) => pending('open', agent, options),
    showMain: (...navigation) => pending('showMain', ...navigation),
    quit: () => pending('quit'),
  };
  return { calls, waiting, deps, store: createPopoverViewStore() };
}

const logged: string[] = [];
beforeEach(() => {
  logged.length = 0;
  setLogSink((what) => void logged.push(what));
});
afterEach(() => setLogSink(null));

const openCodex: PopoverAction = { type: 'open', agent: 'codex', options: { surface: 'cli', dir: '/p/api', session: 's-1' } };

describe('popover activation', () => {
  it.each<{ action: PopoverAction; call: unknown[] }>([
    { action: openCodex, call: ['open', 'codex', { surface: 'cli', dir: '/p/api', session: 's-1' }] },
    { action: { type: 'main', navigation: { view: 'choose-folder', agent: 'codex' } }, call: ['showMain', { view: 'choose-folder', agent: 'codex' }] },
    { action: { type: 'main' }, call: ['showMain'] },
    { action: { type: 'quit' }, call: ['quit'] },
  ])('carries out $action.type and runs the step until it settles', async ({ action, call }) => {
    const { calls, waiting, deps, store } = harness();
    const done = activate(store, deps, { row: 'agent:codex', name: 'Codex', action });
    expect(store.getSnapshot().step).toEqual({ state: 'running', row: 'agent:codex' });
    expect(calls).toEqual([call]);
    waiting[0]!.resolve();
    await done;
    expect(store.getSnapshot().step).toEqual({ state: 'idle' });
  });

  it.each<{ name: string; action: PopoverAction; call: unknown[] }>([
    { name: 'a terminal goes to the sign-in page', action: openCodex, call: ['showMain', { view: 'login' }] },
    { name: 'the app opens as usual', action: { type: 'open', agent: 'codex', options: { surface: 'app' } }, call: ['open', 'codex', { surface: 'app' }] },
  ])('behind the sign-in gate, $name', async ({ action, call }) => {
    const { calls, waiting, deps, store } = harness();
    const done = activate(store, { ...deps, needsSignIn: (agent) => agent === 'codex' }, { row: 'agent:codex', name: 'Codex', action });
    expect(calls).toEqual([call]);
    waiting[0]!.resolve();
    await done;
  });

  it('does nothing while another activation runs', async () => {
    const { calls, waiting, deps, store } = harness();
    const first = activate(store, deps, { row: 'agent:codex', name: 'Codex', action: openCodex });
    await activate(store, deps, { row: 'agent:kilo', name: 'Kilo', action: { type: 'open', agent: 'kilo', options: { surface: 'app' } } });
    expect(calls).toHaveLength(1);
    expect(store.getSnapshot().step).toEqual({ state: 'running', row: 'agent:codex' });
    waiting[0]!.resolve();
    await first;
  });

  it('keeps a failure on the row with the agent name, and a new activation replaces it', async () => {
    const { waiting, deps, store } = harness();
    const boom = new Error('no terminal');
    const first = activate(store, deps, { row: 'agent:codex', name: 'Codex', action: openCodex });
    waiting[0]!.reject(boom);
    await first;
    expect(store.getSnapshot().step).toEqual({ state: 'failed', row: 'agent:codex', name: 'Codex', error: boom });
    expect(logged).toEqual(['popover: open agent:codex failed']);
    const second = activate(store, deps, { row: 'attention:kilo', name: 'Kilo', action: { type: 'main', navigation: { view: 'agent', agent: 'kilo' } } });
    expect(store.getSnapshot().step).toEqual({ state: 'running', row: 'attention:kilo' });
    waiting[1]!.resolve();
    await second;
  });

  it('runs header and footer actions beside a running step and only logs their failures', async () => {
    const { calls, waiting, deps, store } = harness();
    void activate(store, deps, { row: 'agent:codex', name: 'Codex', action: openCodex });
    const quitting = runPlain(deps, { type: 'quit' });
    expect(calls[calls.length - 1]).toEqual(['quit']);
    waiting[1]!.reject(new Error('refused'));
    await quitting;
    expect(logged).toEqual(['popover: quit failed']);
    expect(store.getSnapshot().step.state).toBe('running');
  });
});
