import { fireEvent, render, screen, within } from '@testing-library/preact';
import { agents, accounts } from '../../tests/fixtures';
import { signOutPlan } from '../../model/account';
import type { SignOutState } from '../../model/machines/signOut';
import { UsagePage } from '../account/usagePage';
import { GeneralSettings } from './generalSettings';
import { SignOutDialog } from './signOutDialog';

describe('general settings', () => {
  it('stores the language and reloads, and applies the theme at once', () => {
    localStorage.setItem('qor.language', 'en');
    const reload = vi.fn();
    render(<GeneralSettings reload={reload} />);
    const language = screen.getByLabelText('Language') as HTMLSelectElement;
    expect(language.value).toBe('en');
    expect([...language.options].map((option) => option.textContent)).toEqual(['Follow system', '简体中文', 'English']);
    fireEvent.change(language, { target: { value: 'zh' } });
    expect(localStorage.getItem('qor.language')).toBe('zh');
    expect(reload).toHaveBeenCalledTimes(1);

    const theme = screen.getByLabelText('Theme') as HTMLSelectElement;
    expect(theme.value).toBe('system');
    fireEvent.change(theme, { target: { value: 'dark' } });
    expect(localStorage.getItem('qor.theme')).toBe('dark');
    expect(document.documentElement.dataset['theme']).toBe('dark');
    expect(theme.value).toBe('dark');
    fireEvent.change(theme, { target: { value: 'system' } });
    expect(localStorage.getItem('qor.theme')).toBeNull();
  });
});

describe('usage page', () => {
  it.each([
    ['known balance and spend', accounts.file, '$42.50', 'This key has spent $7.75'],
    ['nothing known', accounts.rejected, 'Unknown', null],
  ])('%s', (_name, account, balance, spend) => {
    const { container } = render(<UsagePage account={account} onShow={() => undefined} />);
    expect(container.querySelector('.usage__value, .usage__unknown')?.textContent).toBe(balance);
    expect(container.querySelector('.usage__meta')?.textContent ?? null).toBe(spend);
    expect(screen.getByRole('link', { name: /Top up/ }).getAttribute('href')).toBe('https://console.qorai.example/console/wallet');
    expect(screen.getByRole('link', { name: 'Open the console' }).getAttribute('href')).toBe('https://console.qorai.example/console/usage');
  });

  it('asks a signed-out user to sign in', () => {
    const onShow = vi.fn();
    render(<UsagePage account={null} onShow={onShow} />);
    expect(screen.queryByRole('link', { name: /Top up/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Sign in to QorAI' }));
    expect(onShow).toHaveBeenCalledWith('login');
  });
});

describe('sign-out dialog', () => {
  const plan = signOutPlan({ agents: [agents.claudeDesktop, agents.claudeCode, agents.kilo] });
  const steps = [
    { type: 'disconnect', agent: 'claude-code', name: 'Claude Code' },
    { type: 'disconnect', agent: 'claude-desktop', name: 'Claude' },
    { type: 'logout' },
  ] as const;

  function draw(state: SignOutState, drawnPlan = plan) {
    const handlers = { onStart: vi.fn(), onRetry: vi.fn(), onClose: vi.fn(), onQuit: vi.fn() };
    render(<SignOutDialog state={state} plan={drawnPlan} {...handlers} />);
    return { handlers, dialog: screen.getByRole('dialog') };
  }

  it('offers both choices to sign out with connected agents, naming the ones to reopen and the foreign ones', () => {
    const { handlers, dialog } = draw({ state: 'confirming', kind: 'logout' });
    expect(within(dialog).getByText('2 apps are still connected to QorAI:')).toBeTruthy();
    expect(dialog.textContent).toContain('Reopen these afterwards for the change to take effect: Claude.');
    expect(dialog.textContent).toContain('stay connected but lose access with the sign-in: Kilo Code.');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Sign out only' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Sign out and disconnect all' }));
    expect(handlers.onStart.mock.calls).toEqual([['logout-only'], ['all']]);
  });

  it('offers only signing out when nothing is connected, without the restart note', () => {
    const { handlers, dialog } = draw({ state: 'confirming', kind: 'logout' }, signOutPlan({ agents: [agents.kilo] }));
    expect(within(dialog).queryByRole('button', { name: 'Sign out and disconnect all' })).toBeNull();
    expect(dialog.textContent).not.toContain('Reopen');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Sign out' }));
    expect(handlers.onStart).toHaveBeenCalledWith('logout-only');
  });

  it('cannot be cancelled while running, by button or Escape', () => {
    const { handlers, dialog } = draw({ state: 'running', kind: 'cleanup', steps, current: 1 });
    const cancel = within(dialog).getByRole('button', { name: 'Cancel' }) as HTMLButtonElement;
    expect(cancel.disabled).toBe(true);
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(handlers.onClose).not.toHaveBeenCalled();
    const items = dialog.querySelectorAll('.signout__step');
    expect([...items].map((item) => item.className.replace('signout__step ', ''))).toEqual([
      'signout__step--done',
      'signout__step--current',
      'signout__step--pending',
    ]);
    expect([...items].map((item) => item.querySelector('.visually-hidden')?.textContent)).toEqual(['Done', 'In progress', 'Waiting']);
  });

  it('shows the failed step and the error, and retries or closes', () => {
    const { handlers, dialog } = draw({ state: 'failed', kind: 'cleanup', steps, current: 1, error: new Error('disk full') });
    expect(dialog.querySelector('.signout__step--failed')?.textContent).toContain('Disconnect Claude');
    expect(within(dialog).getByRole('alert').textContent).toContain('disk full');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Retry' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    expect(handlers.onRetry).toHaveBeenCalledTimes(1);
    expect(handlers.onClose).toHaveBeenCalledTimes(1);
  });

  it('ends a clean-up with the offer to quit', () => {
    const { handlers, dialog } = draw({ state: 'done', kind: 'cleanup' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Quit QOR' }));
    expect(handlers.onQuit).toHaveBeenCalledTimes(1);
  });
});
