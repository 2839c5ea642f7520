import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/preact';
import { toolApi } from '../../client/toolApi';
import { translate } from '../../model/catalog';
import type { LoadState } from '../../model/loader';
import { createApp } from '../../model/overview/app';
import { createAgentActions } from '../../model/operations/appActions';
import type { ConfigReport, PreferenceField, PreferenceOption } from '../../model/records';
import { installFakeBridge, uninstallFakeBridge, type FakeBridge } from '../../tests/fakeBridge';
import { demoOverview } from '../../tests/fixtures';
import { config, configIntact, preview } from '../../tests/fixtures/answers';
import { openMemory } from '../../model/config/disclosures';
import { ChangeList, PendingChanges } from './changeList';
import { ConfigPanel, type ConfigPanelProps } from './configPanel';

const ready = <T,>(value: T): LoadState<T> => ({ status: 'ready', value, at: 0 });

const risky: PreferenceField = {
  key: 'sandbox',
  label: 'Sandbox',
  description: 'What commands may touch',
  value: 'read-only',
  resolved: null,
  applies: 'restart',
  editable: true,
  reason: null,
  options: [
    { value: 'read-only', label: 'Read only', supported: true, reason: null, note: null, risk: 'normal' },
    { value: 'workspace', label: 'Workspace', supported: true, reason: null, note: null, risk: 'normal' },
    { value: 'full', label: 'Full access', supported: true, reason: null, note: null, risk: 'high' },
  ],
};

function panel(extra: Partial<ConfigPanelProps> = {}) {
  const calls: Array<[string, string]> = [];
  const props: ConfigPanelProps = {
    agentName: 'Codex',
    connection: 'connected',
    state: ready<ConfigReport>({ ...configIntact, fields: [risky, ...config.fields] }),
    busy: false,
    conflicts: [],
    onRetry: vi.fn(),
    onReveal: vi.fn(),
    onSetField: (field: PreferenceField, option: PreferenceOption) => calls.push([field.key, option.value]),
    onDismissConflicts: vi.fn(),
    ...extra,
  };
  const view = render(<ConfigPanel {...props} />);
  return { props, calls, view, rerender: (more: Partial<ConfigPanelProps>) => view.rerender(<ConfigPanel {...props} {...more} />) };
}

const open = (summary: Element) => {
  const details = summary.closest('details')!;
  details.open = true;
  fireEvent(details, new Event('toggle'));
};

describe('connection settings panel', () => {
  it('comes back as the user left it after going away, per agent', () => {
    const window = {};
    const memory = openMemory(window, 'codex');
    const first = panel({ state: ready(config), memory });
    act(() => open(first.view.container.querySelector('.config-summary > summary')!));
    act(() => open(first.view.container.querySelector('.config__raw > summary')!));
    // The file could not be read for a moment: the panel has nothing to show, then the report is back.
    first.rerender({ state: null });
    expect(first.view.container.querySelector('.config-summary')).toBeNull();
    first.rerender({ state: ready(config) });
    expect(first.view.container.querySelector<HTMLDetailsElement>('.config-summary')!.open).toBe(true);
    expect(first.view.container.querySelector<HTMLDetailsElement>('.config__raw')!.open).toBe(true);
    expect(first.view.container.querySelector('.config__raw-list')).not.toBeNull();

    // Folding it away is remembered too; another agent and another window start folded.
    const raw = first.view.container.querySelector<HTMLDetailsElement>('.config__raw')!;
    act(() => {
      raw.open = false;
      fireEvent(raw, new Event('toggle'));
    });
    cleanup();
    for (const [memo, summaryOpen, rawOpen] of [
      [memory, true, false],
      [openMemory(window, 'claude-code'), false, null],
      [openMemory({}, 'codex'), false, null],
    ] as const) {
      const again = panel({ state: ready(config), memory: memo });
      expect(again.view.container.querySelector<HTMLDetailsElement>('.config-summary')!.open).toBe(summaryOpen);
      expect(again.view.container.querySelector<HTMLDetailsElement>('.config__raw')?.open ?? null).toBe(rawOpen);
      cleanup();
    }
  });

  it('draws the summary closed, and the full report once opened', () => {
    const { view } = panel({ state: ready(config) });
    const summary = view.container.querySelector('.config-summary > summary')!;
    expect(summary.textContent).toContain(translate('config.summary.itemsOwned', { file: 'settings.json', count: 4, owned: 2 }));
    expect(summary.textContent).toContain(translate('config.summary.note.outdated'));
    expect(view.container.querySelector('.config-summary__body')).toBeNull();

    act(() => open(summary));
    const body = view.container.querySelector('.config-summary__body')!;
    expect(body.querySelector('.config__outdated')!.textContent).toContain(translate('config.outdated.modelsAdded', { count: 1, models: 'claude-opus-4-1' }));
    expect([...body.querySelectorAll('.config__diff-list li')].map((li) => li.textContent)).toEqual([
      'env.QOR_MODELS: claude-sonnet-4-5 → claude-sonnet-4-5,claude-opus-4-1',
      `env.QOR_REGION: ${translate('config.outdated.empty')} → eu`,
      `env.QOR_LEGACY: "" → ${translate('config.outdated.empty')}`,
    ]);
    expect([...body.querySelectorAll('.config__group-title')].map((h) => h.textContent)).toEqual(
      ['gateway', 'key', 'model', 'session'].map((g) => translate(`config.group.${g}`)),
    );
    expect([...body.querySelectorAll('.config__badge--warning')].map((b) => b.textContent)).toEqual([
      translate('config.item.state.edited'),
      translate('config.item.state.missing'),
      translate('config.item.state.unknown'),
      translate('config.owned.missing'),
    ]);
    expect(body.textContent).toContain('~/.qor/setup/claude-code/settings.json.bak');
    expect(body.textContent).toContain(translate('config.kept.title'));
    expect(body.querySelector('.config__raw > summary')!.textContent).toBe(translate('config.raw.summary', { count: 4 }));
  });

  it('shows the failure with a retry in place of the panel, and nothing while loading', () => {
    const { view, props, rerender } = panel({ state: { status: 'failed', error: new Error('boom') } });
    fireEvent.click(within(view.container as HTMLElement).getByRole('button', { name: translate('action.retry') }));
    expect(props.onRetry).toHaveBeenCalledTimes(1);
    rerender({ state: { status: 'loading' } });
    expect(view.container.innerHTML).toBe('');
  });

  it('sets an ordinary option at once and asks before a high-risk one', () => {
    const { calls } = panel();
    const select = screen.getByRole('combobox', { name: 'Sandbox' }) as HTMLSelectElement;
    fireEvent.change(select, { target: { value: 'workspace' } });
    expect(calls).toEqual([['sandbox', 'workspace']]);
    // The select keeps showing the value in the file until the tool has changed it.
    expect(select.value).toBe('read-only');

    fireEvent.change(select, { target: { value: 'full' } });
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain(translate('config.prefs.confirmRisk.body', { name: 'Codex', field: 'Sandbox', value: 'Full access' }));
    fireEvent.click(within(dialog).getByRole('button', { name: translate('config.prefs.confirmRisk.confirm') }));
    expect(calls).toEqual([
      ['sandbox', 'workspace'],
      ['sandbox', 'full'],
    ]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each<[string, Partial<ConfigPanelProps>]>([
    ['becomes busy', { busy: true }],
    ['becomes locked', { connection: 'outdated' }],
    ['loses its configuration', { state: { status: 'loading' } }],
  ])('drops a pending high-risk choice when the panel %s', (_name, change) => {
    const { calls, rerender } = panel();
    fireEvent.change(screen.getByRole('combobox', { name: 'Sandbox' }), { target: { value: 'full' } });
    expect(screen.getByRole('dialog')).toBeTruthy();
    act(() => rerender(change));
    expect(screen.queryByRole('dialog')).toBeNull();
    // Back to idle: the choice is gone, not waiting to reappear.
    act(() => rerender({}));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(calls).toEqual([]);
  });

  it('locks every select of a connection that needs an update, and says why', () => {
    const { view } = panel({ connection: 'broken-file' });
    for (const select of view.container.querySelectorAll('select')) expect(select.disabled).toBe(true);
    const row = screen.getByRole('combobox', { name: 'Sandbox' }).closest('.list-row')!;
    expect(row.querySelector('.list-row__note')!.textContent).toBe(translate('config.prefs.locked.broken'));
    // A field that is not editable keeps its own reason.
    const status = screen.getByRole('combobox', { name: 'Status line' }).closest('.list-row')!;
    expect(status.querySelector('.list-row__note')!.textContent).toBe('Another status line is configured');
  });

  it('marks an unsupported current value and keeps it selectable only while current', () => {
    const field: PreferenceField = { ...config.fields[0]!, value: 'max' };
    panel({ state: ready({ ...configIntact, fields: [field] }) });
    const select = screen.getByRole('combobox', { name: 'Reasoning effort' });
    const row = select.closest('.list-row')!;
    expect(row.querySelector('.config-pref__title')!.textContent).toContain(translate('config.prefs.unsupported'));
    const max = () => within(screen.getByRole('combobox', { name: 'Reasoning effort' })).getByRole('option', { name: 'Maximum' }) as HTMLOptionElement;
    expect(max().disabled).toBe(false);
    cleanup();
    panel({ state: ready({ ...configIntact, fields: [{ ...field, value: 'low' }] }) });
    expect(max().disabled).toBe(true);
    expect(screen.queryByText(translate('config.prefs.unsupported'))).toBeNull();
  });

  it('shows kept conflicts in a banner that the user can close', () => {
    const { view, props } = panel({ conflicts: [{ label: 'Model', value: 'mini', reason: { text: 'too small' } }, { label: 'Tier', value: 'free', reason: null }] });
    const banner = view.container.querySelector('.config__conflicts')!;
    expect(banner.textContent).toContain(
      [translate('config.prefs.conflict.item', { label: 'Model', value: 'mini', reason: 'too small' }), translate('config.prefs.conflict.itemPlain', { label: 'Tier', value: 'free' })].join(
        translate('config.prefs.conflict.separator'),
      ),
    );
    fireEvent.click(within(banner as HTMLElement).getByRole('button', { name: translate('action.close') }));
    expect(props.onDismissConflicts).toHaveBeenCalledTimes(1);
  });

  it('reveals the configuration file from its header', () => {
    const { props } = panel();
    fireEvent.click(screen.getByRole('button', { name: translate('main.more.reveal') }));
    expect(props.onReveal).toHaveBeenCalledWith(configIntact.file);
  });
});

describe('change list', () => {
  it('draws the headline, the warning section, group names and rows', () => {
    const { container } = render(<ChangeList state={ready(preview)} onRetry={() => undefined} />);
    expect(container.querySelector('.changes__file')!.textContent).toBe(translate('main.changes.modify', { file: '~/.claude/settings.json' }));
    expect(container.querySelector('.changes__file')!.getAttribute('title')).toBe(preview.file);
    expect(container.querySelectorAll('.changes__title--warning')).toHaveLength(1);
    const rows = container.querySelectorAll('.changes__item');
    const owned = rows[rows.length - 1]!;
    expect(owned.querySelector('.changes__key')).toBeNull();
    expect(owned.textContent).toContain('~/.qor/bin/key-helper');
  });

  it('waits with a status line and fails with a retry', () => {
    const retry = vi.fn();
    const { container, rerender } = render(<ChangeList state={{ status: 'loading' }} onRetry={retry} />);
    expect(container.querySelector('.changes__waiting[role="status"]')!.textContent).toBe(translate('main.changes.loading'));
    rerender(<ChangeList state={{ status: 'failed', error: new Error('no') }} onRetry={retry} />);
    fireEvent.click(screen.getByRole('button', { name: translate('action.retry') }));
    expect(retry).toHaveBeenCalledTimes(1);
  });
});

describe('pending changes and answers from the tool', () => {
  let fake: FakeBridge;
  afterEach(() => uninstallFakeBridge());

  async function app() {
    fake = installFakeBridge();
    fake.answer('desktop overview', { data: demoOverview });
    const made = createApp({ tool: toolApi }, createAgentActions);
    await act(async () => {
      await made.actions.refresh();
    });
    return made;
  }
  const settle = () => act(async () => {
    for (let i = 0; i < 4; i += 1) {
      await fake.settled();
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  });
  const previews = () => fake.toolCalls().filter((args) => args[1] === 'preview').length;

  it('loads the preview only while open, and again at every opening', async () => {
    const made = await app();
    const { container } = render(<PendingChanges app={made} agentId="hermes" />);
    await settle();
    expect(previews()).toBe(0);
    const details = container.querySelector('details')!;
    for (const times of [1, 2]) {
      act(() => open(details.querySelector('summary')!));
      await settle();
      expect(previews()).toBe(times);
      expect(container.querySelector('.changes__file')).not.toBeNull();
      act(() => {
        details.open = false;
        fireEvent(details, new Event('toggle'));
      });
      expect(container.querySelector('.changes')).toBeNull();
    }
  });

  it.each<[string, unknown]>([
    ['a missing list', { ...preview, writes: undefined }],
    ['a value of the wrong type', { ...preview, exists: 'yes' }],
  ])('shows a preview with %s as a failure with a retry', async (_name, data) => {
    const made = await app();
    fake.answer('desktop preview', { data });
    const { container } = render(<PendingChanges app={made} agentId="hermes" />);
    act(() => open(container.querySelector('summary')!));
    await settle();
    expect(container.querySelector('.banner--danger')!.textContent).toContain(translate('error.protocol'));
    fake.answer('desktop preview', { data: preview });
    fireEvent.click(screen.getByRole('button', { name: translate('action.retry') }));
    await settle();
    expect(container.querySelector('.banner--danger')).toBeNull();
    expect(container.querySelector('.changes__file')).not.toBeNull();
  });
});
