import { afterEach, describe, expect, it, vi } from 'vitest';
import { answers, demoOverview, overviews } from '../../tests/fixtures';
import { translate } from '../catalog';
import { hasValue } from '../loader';
import { doctorLoader } from '../overview/answers';
import { settle } from '../overview/fakes.testing';
import { startHarness, stopHarness, withAgent, type Harness } from '../operations/harness.testing';
import type { Overview } from '../records';
import { createDoctorPage } from './page';
import { fixKind } from './fix';

afterEach(stopHarness);

async function open(overview: Overview = demoOverview, clipboard: (text: string) => Promise<void> = async () => undefined) {
  const h = await startHarness(overview);
  const loader = doctorLoader(h.app);
  loader.start();
  await settle();
  const page = createDoctorPage({ store: h.app.store, actions: h.app.actions, clock: h.app.clock, loader, writeClipboard: clipboard });
  return { h, loader, page };
}

const doctorRuns = (h: Harness) => h.runs().filter((args) => args[1] === 'doctor').length;
const connects = (h: Harness) => h.runs().filter((args) => args[1] === 'connect');
const messages = (h: Harness) => h.toasts().map((t) => [t.tone, t.message]);

describe('fixing from the diagnostics page', () => {
  it('fixes an outdated agent that needs no restart at once, then checks again', async () => {
    const { h, page } = await open(withAgent(demoOverview, 'codex', { restartRequired: false, confirms: { connect: true, disconnect: true } }));
    expect(page.availability('codex')).toBe('ready');
    expect(fixKind({ connection: 'outdated', mode: 'persistent' })).toBe('update');
    page.fix('codex');
    expect(page.getSnapshot().dialog).toBeNull();
    await vi.waitFor(() => expect(doctorRuns(h)).toBe(2));
    expect(connects(h)).toEqual([['desktop', 'connect', 'codex']]);
    expect(messages(h)).toEqual([['success', translate('doctor.fixed', { name: 'Codex' })]]);
    expect(page.getSnapshot().failure).toBeNull();
  });

  it('asks first with the connect copy when the update needs a restart, and fixes on confirmation', async () => {
    const { h, page } = await open(withAgent(demoOverview, 'codex', { restartRequired: true, confirms: { connect: true, disconnect: true } }));
    page.fix('codex');
    const dialog = page.getSnapshot().dialog;
    expect(dialog).toMatchObject({ kind: 'intent', agent: { id: 'codex' }, copy: { intent: 'connect' } });
    expect(connects(h)).toEqual([]);
    await page.confirm();
    expect(page.getSnapshot().dialog).toBeNull();
    expect(connects(h)).toEqual([['desktop', 'connect', 'codex']]);
  });

  it('a cancelled confirmation runs nothing', async () => {
    const { h, page } = await open(withAgent(demoOverview, 'hermes', { confirms: { connect: true, disconnect: false } }));
    page.fix('hermes');
    expect(page.getSnapshot().dialog?.kind).toBe('intent');
    page.cancel();
    expect(page.getSnapshot().dialog).toBeNull();
    expect(connects(h)).toEqual([]);
  });

  it('signed out, an agent without a route asks to sign in instead of fixing', async () => {
    const { h, page } = await open(overviews.signedOut);
    page.fix('copilot');
    expect(page.getSnapshot().dialog).toMatchObject({ kind: 'sign-in', agent: { id: 'copilot' } });
    await page.confirm();
    expect(h.app.store.getSnapshot().view).toBe('login');
    expect(connects(h)).toEqual([]);
  });

  it('signed out, an agent on a custom route is fixed over it', async () => {
    const { h, page } = await open(withAgent(overviews.signedOut, 'copilot', { routeId: 'corp-eu' }));
    page.fix('copilot');
    await vi.waitFor(() => expect(connects(h)).toEqual([['desktop', 'connect', 'copilot']]));
  });

  it('keeps a failed fix off the agent and on the page until a re-check', async () => {
    const { h, page } = await open();
    h.bridge.answer('desktop connect', { error: { code: 'QOR_CONFIG_LOCKED', message: 'The file is locked' } });
    page.fix('copilot');
    await vi.waitFor(() => expect(page.getSnapshot().failure).not.toBeNull());
    expect(page.getSnapshot().failure).toMatchObject({ name: 'Copilot CLI', error: { code: 'QOR_CONFIG_LOCKED' } });
    // The agent's own page is not left holding the failure.
    expect(h.operation('copilot').state).toBe('idle');
    await vi.waitFor(() => expect(doctorRuns(h)).toBe(2));
    page.recheck();
    expect(page.getSnapshot().failure).toBeNull();
    await vi.waitFor(() => expect(doctorRuns(h)).toBe(3));
  });

  it('logs a raised fix and shows it as the failure', async () => {
    // The tool refuses connect for an unreadable agent before any run: the operation raises.
    const { h, page } = await open(withAgent(demoOverview, 'copilot', { connection: 'unreadable' }));
    expect(page.availability('copilot')).toBe('disabled');
    page.fix('copilot');
    await vi.waitFor(() => expect(page.getSnapshot().failure).not.toBeNull());
    expect(h.problems.map((p) => p.what)).toContain('doctor: fix copilot failed');
    expect(connects(h)).toEqual([]);
  });

  it('does nothing for an agent the overview no longer lists', async () => {
    const { h, page } = await open();
    expect(page.availability('nobody')).toBe('hidden');
    page.fix('nobody');
    expect(page.getSnapshot().dialog).toBeNull();
    expect(h.runs().filter((args) => args[1] !== 'doctor')).toEqual([]);
  });
});

describe('copying the report', () => {
  it('copies the masked report and says so', async () => {
    const copied: string[] = [];
    const leaky = { ...answers.doctor, checks: [...answers.doctor.checks, { id: 'account.env', status: 'warn' as const, group: 'account' as const, message: 'key=qk-live_abcdefghijklmnop', agent: null }] };
    const h0 = await startHarness();
    h0.bridge.answer('desktop doctor', { data: leaky });
    const loader = doctorLoader(h0.app);
    loader.start();
    await vi.waitFor(() => expect(hasValue(loader.getSnapshot())).toBe(true));
    const page = createDoctorPage({
      store: h0.app.store,
      actions: h0.app.actions,
      clock: h0.app.clock,
      loader,
      writeClipboard: async (text) => {
        copied.push(text);
      },
    });
    await page.copy();
    expect(copied).toHaveLength(1);
    expect(copied[0]).toContain('[warn] account.env: key=qk-[redacted]');
    expect(copied[0]).not.toContain('abcdefghijklmnop');
    expect(messages(h0)).toEqual([['success', translate('doctor.copied')]]);
  });

  it('a refused clipboard logs and warns', async () => {
    const { h, page } = await open(demoOverview, () => Promise.reject(new Error('denied')));
    await page.copy();
    expect(messages(h)).toEqual([['warning', translate('doctor.copyFailed')]]);
    expect(h.problems.map((p) => p.what)).toContain('doctor: could not copy the report');
  });
});
