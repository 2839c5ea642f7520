import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { agents, demoOverview } from '../../tests/fixtures';
import { SIGN_OUT_CLOSED, signOutTransition, stepStatus, type SignOutEvent, type SignOutState } from '../machines/signOut';
import { setLogSink } from '../problems';
import type { Overview } from '../records';
import { createStore, type Store } from '../store';
import {
  cleanupReason,
  needingRestart,
  quitAfterCleanup,
  retrySignOut,
  signOutChoices,
  signOutPlan,
  signOutSteps,
  startSignOut,
  type SignOutDeps,
} from './signOut';

const ids = (list: readonly { id: string }[]) => list.map((agent) => agent.id);

describe('sign-out plan', () => {
  it('disconnects those needing no restart first, each group in overview order, and names the foreign ones', () => {
    const plan = signOutPlan(demoOverview);
    // claude-desktop needs a restart; kilo is foreign, qwen only available, pi unreadable.
    expect(ids(plan.disconnect)).toEqual(['claude-code', 'codex', 'copilot', 'gemini', 'grok', 'hermes', 'opencode', 'claude-desktop']);
    expect(ids(needingRestart(plan))).toEqual(['claude-desktop']);
    expect(ids(plan.foreign)).toEqual(['kilo']);
  });

  it('turns a choice into steps', () => {
    const plan = signOutPlan({ agents: [agents.claudeDesktop, agents.claudeCode, agents.qwen] });
    expect(signOutSteps(plan, 'all')).toEqual([
      { type: 'disconnect', agent: 'claude-code', name: 'Claude Code' },
      { type: 'disconnect', agent: 'claude-desktop', name: 'Claude' },
      { type: 'logout' },
    ]);
    expect(signOutSteps(plan, 'logout-only')).toEqual([{ type: 'logout' }]);
    expect(signOutChoices('logout', plan)).toEqual(['logout-only', 'all']);
    expect(signOutChoices('logout', signOutPlan({ agents: [agents.qwen, agents.kilo] }))).toEqual(['logout-only']);
    expect(signOutChoices('cleanup', signOutPlan({ agents: [] }))).toEqual(['all']);
  });

  it.each<[string, Pick<Overview, 'account' | 'agents'>, string | null]>([
    ['signed out, nothing connected', { account: null, agents: [agents.qwen, agents.kilo] }, 'settings.cleanup.nothing'],
    ['signed out, an agent to disconnect', { account: null, agents: [agents.claudeCode] }, null],
    ['signed in, nothing connected', { account: demoOverview.account, agents: [agents.qwen] }, null],
  ])('clean-up offered: %s', (_name, overview, reason) => {
    expect(cleanupReason(overview)).toBe(reason);
  });
});

describe('running the sign-out', () => {
  let machine: Store<SignOutState, SignOutEvent>;
  let problems: Array<{ what: string; detail: unknown[] }>;
  let runs: string[];
  let notes: string[];
  let failing: Set<string>;
  let deps: SignOutDeps;

  beforeEach(() => {
    machine = createStore(SIGN_OUT_CLOSED, signOutTransition);
    problems = [];
    setLogSink((what, detail) => void problems.push({ what, detail }));
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    runs = [];
    notes = [];
    failing = new Set();
    deps = {
      disconnect: async (agentId, options) => {
        runs.push(`disconnect ${agentId} record=${String(options.record)}`);
        return failing.has(agentId) ? { ok: false, error: new Error(`${agentId} refused`) } : { ok: true, value: null };
      },
      logout: async () => {
        runs.push('logout');
        if (failing.has('logout')) throw new Error('logout refused');
      },
      note: (what, step, done) => void notes.push(`${what} ${step} ${done}`),
    };
  });
  afterEach(() => {
    setLogSink(null);
    vi.restoreAllMocks();
  });

  const plan = signOutPlan({ agents: [agents.claudeDesktop, agents.claudeCode] });

  it('stops at a failed second step with the logout not run, and a retry runs only the rest', async () => {
    failing.add('claude-desktop');
    machine.dispatch({ type: 'open', kind: 'cleanup' });
    await startSignOut(deps, machine, plan, 'all');
    expect(runs).toEqual(['disconnect claude-code record=false', 'disconnect claude-desktop record=false']);
    const failed = machine.getSnapshot();
    expect(failed.state).toBe('failed');
    expect([0, 1, 2].map((index) => stepStatus(failed, index))).toEqual(['done', 'failed', 'pending']);
    expect(problems.map((p) => [p.what, p.detail[0]])).toEqual([['settings: sign-out stopped at', 'disconnect claude-desktop']]);
    expect(notes).toEqual(['settings: sign-out step disconnect claude-code done']);

    failing.clear();
    runs = [];
    await retrySignOut(deps, machine);
    expect(runs).toEqual(['disconnect claude-desktop record=false', 'logout']);
    expect(machine.getSnapshot()).toEqual({ state: 'done', kind: 'cleanup' });
  });

  it('closes by itself after a logout-only run, and stays failed when the logout fails', async () => {
    machine.dispatch({ type: 'open', kind: 'logout' });
    await startSignOut(deps, machine, plan, 'logout-only');
    expect(runs).toEqual(['logout']);
    expect(machine.getSnapshot()).toBe(SIGN_OUT_CLOSED);

    failing.add('logout');
    machine.dispatch({ type: 'open', kind: 'logout' });
    await startSignOut(deps, machine, plan, 'all');
    const state = machine.getSnapshot();
    expect(state.state === 'failed' && state.current).toBe(2);
    expect(problems[problems.length - 1]?.detail[0]).toBe('logout');
  });

  it('counts a disconnect that throws (an agent no longer connected) as the step failing', async () => {
    deps.disconnect = async () => {
      throw new Error('not allowed now');
    };
    machine.dispatch({ type: 'open', kind: 'cleanup' });
    await startSignOut(deps, machine, plan, 'all');
    expect(machine.getSnapshot().state).toBe('failed');
  });

  it('does nothing when asked to start or retry from the wrong state', async () => {
    await startSignOut(deps, machine, plan, 'all');
    await retrySignOut(deps, machine);
    expect(runs).toEqual([]);
    expect(machine.getSnapshot()).toBe(SIGN_OUT_CLOSED);
  });

  it('logs a refused quit instead of raising', async () => {
    await quitAfterCleanup(async () => {
      throw new Error('no');
    });
    expect(problems.map((p) => p.what)).toEqual(['settings: could not quit']);
  });
});
