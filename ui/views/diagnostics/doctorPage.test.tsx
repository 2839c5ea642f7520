import { act, render, screen, waitFor, within } from '@testing-library/preact';
import { toolApi } from '../../client/toolApi';
import { translate } from '../../model/catalog';
import { createApp } from '../../model/overview/app';
import { createAgentActions } from '../../model/operations/appActions';
import type { DoctorCheck, DoctorReport } from '../../model/records';
import { installFakeBridge, uninstallFakeBridge, type FakeBridge, type ScriptedAnswer } from '../../tests/fakeBridge';
import { answers, demoOverview } from '../../tests/fixtures';
import { createLogBook } from '../install/logBook';
import { MainShell } from '../shell/mainShell';
import { DoctorPage } from './doctorPage';

let fake: FakeBridge;
let now = 10_000_000;

async function page(report: DoctorReport | ScriptedAnswer = answers.doctor) {
  fake = installFakeBridge();
  fake.answer('desktop overview', { data: demoOverview });
  fake.answer('desktop doctor', 'checks' in report ? { data: report } : report);
  const app = createApp({ tool: toolApi, clock: () => now }, createAgentActions);
  await act(async () => {
    await app.actions.refresh();
  });
  render(<DoctorPage app={app} clipboard={async () => undefined} />);
  return app;
}

afterEach(() => {
  uninstallFakeBridge();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const check = (fields: Partial<DoctorCheck> & Pick<DoctorCheck, 'id' | 'status'>): DoctorCheck => ({ group: 'tools', message: fields.id, agent: null, ...fields });
const row = (text: string) => screen.getByText(text).closest('.doctor__check') as HTMLElement;

describe('diagnostics page', () => {
  it('a report of only ok checks shows the ok count alone and no wrench', async () => {
    await page({ version: '1', gateway: 'g', checks: [check({ id: 'one', status: 'ok', agent: 'codex' }), check({ id: 'two', status: 'ok' })] });
    await screen.findByText('one');
    const counts = screen.getByRole('group', { name: translate('doctor.summary') });
    expect(counts.textContent).toBe(translate('doctor.count.ok', { count: 2 }));
    expect(document.querySelector('.doctor__fix')).toBeNull();
  });

  it('draws each wrench from the agent: ready, busy while connecting, disabled while busy otherwise, none when gone', async () => {
    const report = {
      version: '1',
      gateway: 'g',
      checks: [
        check({ id: 'codex', status: 'fail', agent: 'codex' }),
        check({ id: 'hermes', status: 'warn', agent: 'hermes' }),
        check({ id: 'grok', status: 'fail', agent: 'grok' }),
        check({ id: 'ghost', status: 'fail', agent: 'ghost' }),
      ],
    };
    const app = await page(report);
    await screen.findByText('codex');
    act(() => {
      app.store.dispatch({ type: 'operation', agent: 'hermes', event: 'connect' });
      app.store.dispatch({ type: 'operation', agent: 'grok', event: 'disconnect' });
    });
    const wrench = (id: string) => row(id).querySelector<HTMLButtonElement>('.doctor__fix');
    expect(wrench('codex')?.getAttribute('aria-label')).toBe(translate('tip.doctorFix'));
    expect(wrench('codex')?.disabled).toBe(false);
    expect(wrench('hermes')?.getAttribute('aria-label')).toBe(translate('doctor.fixing'));
    expect(wrench('hermes')?.getAttribute('aria-busy')).toBe('true');
    expect(wrench('grok')?.disabled).toBe(true);
    const described = document.getElementById(wrench('grok')?.getAttribute('aria-describedby') ?? '');
    expect(described?.textContent).toBe(translate('main.disabled.busy'));
    expect(wrench('ghost')).toBeNull();
  });

  it('shows the empty state with a re-check, and re-checks from it', async () => {
    await page({ version: '1', gateway: 'g', checks: [] });
    const empty = (await screen.findByText(translate('doctor.empty.title'))).closest('.empty-state') as HTMLElement;
    const button = within(empty).getByRole('button', { name: translate('doctor.recheck') });
    await act(async () => {
      button.click();
    });
    await waitFor(() => expect(fake.toolCalls().filter((a) => a[1] === 'doctor')).toHaveLength(2));
  });

  it('a failed check shows the error with a retry, and copying stays unavailable', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await page({ error: { code: 'QOR_GATEWAY_UNREACHABLE', message: 'no gateway' } });
    const alert = await screen.findByRole('alert');
    expect(within(alert).getByRole('button', { name: translate('action.retry') })).toBeTruthy();
    const copy = screen.getByRole('button', { name: translate('doctor.copy') }) as HTMLButtonElement;
    expect(copy.disabled).toBe(true);
  });

  it('moves the checked-at text from just now to minutes without a reload', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    await page();
    await screen.findByText(translate('doctor.checkedAt', { when: translate('time.justNow') }));
    now += 90_000;
    act(() => {
      vi.advanceTimersByTime(60_000);
    });
    expect(screen.getByText(translate('doctor.checkedAt', { when: translate('time.minutes', { count: 1 }) }))).toBeTruthy();
    expect(fake.toolCalls().filter((a) => a[1] === 'doctor')).toHaveLength(1);
  });
});

describe('the rail count', () => {
  it('follows a new report in the cache, with no change in the store', async () => {
    fake = installFakeBridge();
    fake.answer('desktop overview', { data: demoOverview });
    const app = createApp({ tool: toolApi }, createAgentActions);
    render(<MainShell app={app} logBook={createLogBook((run) => setTimeout(run, 0))} />);
    await act(async () => {
      await app.actions.refresh();
    });
    const doctorRow = () => screen.getByRole('button', { name: new RegExp(translate('rail.doctor')) });
    expect(doctorRow().textContent).toBe(translate('rail.doctor'));
    act(() => {
      app.cache.entries.set('doctor', { value: answers.doctor, at: 0 });
    });
    expect(doctorRow().textContent).toContain('4');
    act(() => {
      app.cache.entries.set('doctor', { value: { ...answers.doctor, checks: answers.doctor.checks.slice(0, 2) }, at: 1 });
    });
    expect(doctorRow().textContent).toContain('1');
  });
});
