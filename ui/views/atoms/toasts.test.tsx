import { act, fireEvent, render, screen } from '@testing-library/preact';
import { Toasts, type ToastView } from './toasts';

describe('toasts', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    ['a plain toast', {}, 5000],
    ['a toast with an action', { action: { label: 'Undo', run: () => undefined } }, 9000],
  ])('%s closes itself after %#', (_name, extra, ms) => {
    const onDismiss = vi.fn();
    render(<Toasts toasts={[{ id: 1, tone: 'success', message: 'Done', ...extra }]} onDismiss={onDismiss} />);
    act(() => {
      vi.advanceTimersByTime(ms - 1);
    });
    expect(onDismiss).not.toHaveBeenCalled();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(onDismiss).toHaveBeenCalledWith(1);
  });

  it('keeps a lasting toast until it is closed', () => {
    const onDismiss = vi.fn();
    render(<Toasts toasts={[{ id: 3, tone: 'warning', message: 'Stuck', lasting: true }]} onDismiss={onDismiss} />);
    act(() => {
      vi.advanceTimersByTime(60_000);
    });
    expect(onDismiss).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onDismiss).toHaveBeenCalledWith(3);
  });

  it('restarts the timer when a toast with the same message comes back with a new id', () => {
    const onDismiss = vi.fn();
    const first: ToastView = { id: 1, tone: 'success', message: 'Connected' };
    const { rerender } = render(<Toasts toasts={[first]} onDismiss={onDismiss} />);
    act(() => {
      vi.advanceTimersByTime(4000);
    });
    rerender(<Toasts toasts={[{ ...first, id: 2 }]} onDismiss={onDismiss} />);
    act(() => {
      vi.advanceTimersByTime(4000);
    });
    expect(onDismiss).not.toHaveBeenCalled();
    act(() => {
      vi.advanceTimersByTime(1000);
    });
    expect(onDismiss).toHaveBeenCalledWith(2);
    expect(onDismiss).not.toHaveBeenCalledWith(1);
  });

  it('closes first, then runs the action', () => {
    const order: string[] = [];
    render(
      <Toasts
        toasts={[{ id: 7, tone: 'success', message: 'Disconnected', action: { label: 'Undo', run: () => order.push('run') } }]}
        onDismiss={() => order.push('close')}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    expect(order).toEqual(['close', 'run']);
  });

  it('draws the tone icon and announces politely', () => {
    render(<Toasts toasts={[{ id: 1, tone: 'warning', message: 'Could not reveal' }]} onDismiss={() => undefined} />);
    const region = screen.getByRole('status');
    expect(region.getAttribute('aria-live')).toBe('polite');
    expect(region.querySelector('.toast__icon--warning')?.getAttribute('data-icon')).toBe('warning');
    expect(region.querySelector('.toast__message')?.textContent).toBe('Could not reveal');
  });
});
