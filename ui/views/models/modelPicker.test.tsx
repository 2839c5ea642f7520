import { act, fireEvent, render, screen } from '@testing-library/preact';
import { toolApi } from '../../client/toolApi';
import { translate } from '../../model/catalog';
import { createApp } from '../../model/overview/app';
import { createAgentActions } from '../../model/operations/appActions';
import { installFakeBridge, uninstallFakeBridge } from '../../tests/fakeBridge';
import { demoOverview } from '../../tests/fixtures';
import { ModelPicker } from './modelPicker';

afterEach(() => {
  uninstallFakeBridge();
  vi.restoreAllMocks();
});

async function picker(models: unknown, current: string | null = 'gpt-5') {
  const fake = installFakeBridge();
  fake.answer('desktop overview', { data: demoOverview });
  fake.answer('desktop models', 'error' in (models as object) ? (models as never) : { data: models });
  const app = createApp({ tool: toolApi }, createAgentActions);
  await act(async () => {
    await app.actions.refresh();
  });
  const onPick = vi.fn();
  render(<ModelPicker app={app} name="Codex" current={current} note="main.modelPicker.note.codex" onCancel={() => undefined} onPick={onPick} />);
  return { fake, onPick };
}

const confirm = () => screen.getByRole('button', { name: translate('main.modelPicker.confirm') }) as HTMLButtonElement;

describe('model picker', () => {
  it('chooses by keyboard, never confirms the current model, and hands over the pick', async () => {
    const { onPick } = await picker(['gpt-5', 'claude-opus-4-1', 'gpt-5', 'kimi-k2']);
    const options = await screen.findAllByRole('option');
    expect(options.map((o) => o.textContent)).toEqual(['claude-opus-4-1', `gpt-5${translate('main.modelPicker.current')}`, 'kimi-k2']);
    expect(screen.getByText(translate('main.modelPicker.note.codex'))).toBeTruthy();
    const list = screen.getByRole('listbox', { name: translate('main.modelPicker.search') });
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    expect(screen.getByRole('option', { selected: true }).textContent).toContain('gpt-5');
    expect(confirm().disabled).toBe(true);
    fireEvent.keyDown(list, { key: 'End' });
    expect(screen.getByRole('option', { selected: true }).textContent).toBe('kimi-k2');
    expect(confirm().disabled).toBe(false);
    fireEvent.click(confirm());
    expect(onPick).toHaveBeenCalledWith('kimi-k2');
  });

  it('says when nothing matches, and shows a failed list with a retry', async () => {
    await picker(['gpt-5']);
    await screen.findAllByRole('option');
    fireEvent.input(screen.getByRole('searchbox', { name: translate('main.modelPicker.search') }), { target: { value: 'nothing' } });
    expect(screen.getByText(translate('main.modelPicker.empty'))).toBeTruthy();
    uninstallFakeBridge();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await picker({ error: { code: 'QOR_NOT_SIGNED_IN', message: 'Sign in first' } });
    expect(await screen.findByRole('button', { name: translate('action.retry') })).toBeTruthy();
  });
});
