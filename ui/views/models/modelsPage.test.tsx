import { act, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { toolApi } from '../../client/toolApi';
import { translate } from '../../model/catalog';
import { speedTesterOf } from '../../model/models/speedTest';
import { createApp } from '../../model/overview/app';
import { createAgentActions } from '../../model/operations/appActions';
import type { Overview } from '../../model/records';
import { installFakeBridge, uninstallFakeBridge, type FakeBridge } from '../../tests/fakeBridge';
import { demoOverview, overviews } from '../../tests/fixtures';
import { ModelsPage } from './modelsPage';

let fake: FakeBridge;
const claudes = Array.from({ length: 8 }, (_, i) => `claude-m${i + 1}`);
const list = [...claudes, 'gpt-5', 'GPT-4.1', 'gpt4o-legacy', 'kimi-k2'];

async function page(overview: Overview = demoOverview) {
  fake = installFakeBridge();
  fake.answer('desktop overview', { data: overview });
  fake.answer('desktop models', { data: list });
  const app = createApp({ tool: toolApi }, createAgentActions);
  await act(async () => {
    await app.actions.refresh();
  });
  render(<ModelsPage app={app} />);
  return app;
}

afterEach(() => uninstallFakeBridge());

const familyOf = (name: string) => screen.getByRole('heading', { name: new RegExp(`^${name}`) }).closest('.models__group') as HTMLElement;
const ids = (group: HTMLElement) => [...group.querySelectorAll('.models__id')].map((id) => id.textContent);

describe('models page', () => {
  it('signed out, asks to sign in and shows the sign-in page', async () => {
    const app = await page(overviews.signedOut);
    expect(screen.getByText(translate('models.signedOut.title'))).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: translate('action.signInToQorAI') }));
    expect(app.store.getSnapshot().view).toBe('login');
    expect(fake.toolCalls().filter((a) => a[1] === 'models')).toEqual([]);
  });

  it('shows six of a family of eight, then a tested eighth as well', async () => {
    const app = await page();
    await screen.findByText('claude-m1');
    expect(ids(familyOf('Claude'))).toEqual(claudes.slice(0, 6));
    expect(screen.getByRole('button', { name: translate('models.more', { count: 2 }) })).toBeTruthy();
    expect(screen.getByText(translate('models.count', { count: list.length }))).toBeTruthy();

    fake.answer('desktop speedtest', { data: { connectMs: 80, results: [{ model: 'claude-m8', ok: true, ttftMs: 300, totalMs: 900, tokensPerSecond: 40 }] } });
    await act(async () => {
      speedTesterOf(app).start({ kind: 'model', model: 'claude-m8' });
    });
    await screen.findByText(translate('models.speed.tested.one'), { exact: false });
    expect(ids(familyOf('Claude'))).toEqual([...claudes.slice(0, 6), 'claude-m8']);
    fireEvent.click(screen.getByRole('button', { name: translate('models.more', { count: 1 }) }));
    expect(ids(familyOf('Claude'))).toEqual(claudes);
    expect(document.querySelector('.models__more')).toBeNull();
  });

  it('searches by the trimmed query: "gpt" keeps its family and any other id containing it', async () => {
    await page();
    await screen.findByText('claude-m1');
    const search = screen.getByRole('searchbox', { name: translate('models.search') });
    fireEvent.input(search, { target: { value: '  GPT ' } });
    expect([...document.querySelectorAll('.models__family')].map((h) => h.querySelector('.models__name')?.textContent)).toEqual(['GPT', translate('models.family.other')]);
    expect(ids(familyOf(translate('models.family.other')))).toEqual(['gpt4o-legacy']);
    expect(screen.getByText(translate('models.matches', { count: 3 }))).toBeTruthy();

    fireEvent.input(search, { target: { value: '   ' } });
    expect(document.querySelectorAll('.models__group')).toHaveLength(3);
    expect(screen.queryByText(translate('models.matches', { count: list.length }))).toBeNull();

    fireEvent.input(search, { target: { value: ' zzz ' } });
    expect(screen.getByText(translate('models.noMatch.title', { query: 'zzz' }))).toBeTruthy();
  });

  it('while a test runs, every row button is disabled with the reason', async () => {
    const app = await page();
    await screen.findByText('claude-m1');
    let open!: () => void;
    fake.answer('desktop speedtest', { data: { connectMs: 80, results: [] }, until: new Promise<void>((resolve) => (open = resolve)) });
    act(() => speedTesterOf(app).start({ kind: 'default' }));
    const buttons = [...document.querySelectorAll<HTMLButtonElement>('.models__test')];
    expect(buttons.length).toBeGreaterThan(0);
    for (const button of buttons) {
      expect(button.disabled).toBe(true);
      expect(document.getElementById(button.getAttribute('aria-describedby') ?? '')?.textContent).toBe(translate('models.speed.busy'));
    }
    expect(screen.getByRole('button', { name: translate('models.speed.testing') }).getAttribute('aria-busy')).toBe('true');
    await act(async () => {
      open();
      await fake.settled();
    });
    await waitFor(() => expect(document.querySelector<HTMLButtonElement>('.models__test')?.disabled).toBe(false));
  });
});
