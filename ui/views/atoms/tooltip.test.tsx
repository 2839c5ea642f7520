import { act, fireEvent, render, screen } from '@testing-library/preact';
import { IconButton } from './iconButton';
import { placeTooltip, tooltipTransition, type TooltipEvent, type TooltipState } from './tooltipMachine';

describe('tooltip machine', () => {
  const cases: [TooltipState, TooltipEvent, TooltipState][] = [
    ['hidden', 'enter', 'waiting'],
    ['waiting', 'enter', 'waiting'],
    ['dismissed', 'enter', 'dismissed'],
    ['waiting', 'elapsed', 'shown'],
    ['hidden', 'elapsed', 'hidden'],
    ['dismissed', 'elapsed', 'dismissed'],
    ['hidden', 'focus', 'shown'],
    ['waiting', 'focus', 'shown'],
    ['dismissed', 'focus', 'dismissed'],
    ['shown', 'dismiss', 'dismissed'],
    ['waiting', 'dismiss', 'dismissed'],
    ['hidden', 'dismiss', 'hidden'],
    ['shown', 'leave', 'hidden'],
    ['dismissed', 'leave', 'hidden'],
  ];
  it.each(cases)('%s + %s = %s', (from, event, to) => {
    expect(tooltipTransition(from, event)).toBe(to);
  });
});

describe('tooltip placement', () => {
  const view = { width: 800, height: 600 };
  const tip = { width: 120, height: 30 };
  it.each([
    ['below, centred, when it fits', { left: 300, top: 100, width: 40, height: 20 }, { side: 'below', left: 260, top: 126 }],
    ['above near the bottom edge', { left: 300, top: 560, width: 40, height: 20 }, { side: 'above', left: 260, top: 524 }],
    // Exactly 4 px left under it still fits below.
    ['below with exactly the margin left', { left: 300, top: 540, width: 40, height: 20 }, { side: 'below', left: 260, top: 566 }],
    ['pushed 4 px from the left edge', { left: 0, top: 100, width: 20, height: 20 }, { side: 'below', left: 4, top: 126 }],
    ['pushed 4 px from the right edge', { left: 790, top: 100, width: 10, height: 20 }, { side: 'below', left: 676, top: 126 }],
  ])('%s', (_name, anchor, expected) => {
    expect(placeTooltip(anchor, tip, view)).toEqual(expected);
  });

  it('stays below, clamped, when neither side fits', () => {
    const place = placeTooltip({ left: 100, top: 10, width: 40, height: 20 }, { width: 120, height: 30 }, { width: 800, height: 50 });
    expect(place.side).toBe('below');
    expect(place.top).toBe(50 - 4 - 30);
  });
});

describe('tooltip on an icon button', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const anchorOf = (label: string) => screen.getByRole('button', { name: label }).parentElement as HTMLElement;

  it('appears after 400 ms of hovering, not at 399', () => {
    render(<IconButton icon="refresh" label="Reload" onClick={() => undefined} />);
    fireEvent.pointerEnter(anchorOf('Reload'));
    act(() => {
      vi.advanceTimersByTime(399);
    });
    expect(screen.queryByRole('tooltip')).toBeNull();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(screen.getByRole('tooltip').textContent).toBe('Reload');
  });

  it('hides on click and stays hidden until the pointer leaves and comes back', () => {
    render(<IconButton icon="refresh" label="Reload" onClick={() => undefined} />);
    const anchor = anchorOf('Reload');
    fireEvent.pointerEnter(anchor);
    act(() => {
      vi.advanceTimersByTime(400);
    });
    fireEvent.click(screen.getByRole('button'));
    expect(screen.queryByRole('tooltip')).toBeNull();
    fireEvent.pointerEnter(anchor);
    act(() => {
      vi.advanceTimersByTime(1000);
    });
    expect(screen.queryByRole('tooltip')).toBeNull();
    fireEvent.pointerLeave(anchor);
    fireEvent.pointerEnter(anchor);
    act(() => {
      vi.advanceTimersByTime(400);
    });
    expect(screen.getByRole('tooltip')).toBeTruthy();
  });

  it('takes Escape for itself and lets nothing else see it', () => {
    const other = vi.fn();
    window.addEventListener('keydown', other);
    render(<IconButton icon="refresh" label="Reload" onClick={() => undefined} />);
    fireEvent.pointerEnter(anchorOf('Reload'));
    act(() => {
      vi.advanceTimersByTime(400);
    });
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.queryByRole('tooltip')).toBeNull();
    expect(other).not.toHaveBeenCalled();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(other).toHaveBeenCalledTimes(1);
    window.removeEventListener('keydown', other);
  });

  it('shows one tooltip at a time', () => {
    render(
      <>
        <IconButton icon="refresh" label="Reload" onClick={() => undefined} />
        <IconButton icon="copy" label="Copy" onClick={() => undefined} />
      </>,
    );
    fireEvent.pointerEnter(anchorOf('Reload'));
    act(() => {
      vi.advanceTimersByTime(400);
    });
    fireEvent.pointerEnter(anchorOf('Copy'));
    act(() => {
      vi.advanceTimersByTime(400);
    });
    const shown = screen.getAllByRole('tooltip');
    expect(shown.map((tip) => tip.textContent)).toEqual(['Copy']);
  });

  it('is dismissed by a scroll anywhere', () => {
    render(<IconButton icon="refresh" label="Reload" onClick={() => undefined} />);
    fireEvent.pointerEnter(anchorOf('Reload'));
    act(() => {
      vi.advanceTimersByTime(400);
    });
    fireEvent.scroll(document.body);
    expect(screen.queryByRole('tooltip')).toBeNull();
  });

  it('explains a disabled control by its reason, kept in the document as its description', () => {
    render(<IconButton icon="plug" label="Connect" shortcut="⌘K" reason="Busy elsewhere" onClick={() => undefined} />);
    const button = screen.getByRole('button', { name: 'Connect ⌘K' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    const description = document.getElementById(button.getAttribute('aria-describedby') ?? '');
    expect(description?.textContent).toBe('Busy elsewhere');
    expect(description?.hidden).toBe(true);
  });

  it('shows the label and its shortcut when there is no reason', () => {
    render(<IconButton icon="collapse" label="Collapse" shortcut="⌘\" onClick={() => undefined} />);
    fireEvent.pointerEnter(anchorOf('Collapse ⌘\\'));
    act(() => {
      vi.advanceTimersByTime(400);
    });
    const tip = screen.getByRole('tooltip');
    expect(tip.firstChild?.textContent).toBe('Collapse');
    expect(tip.querySelector('.tooltip__shortcut')?.textContent).toBe('⌘\\');
  });
});
