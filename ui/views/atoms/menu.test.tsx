import { fireEvent, render, screen } from '@testing-library/preact';
import { IconButton } from './iconButton';
import { Menu, type MenuItem } from './menu';

function setup(items: MenuItem[]) {
  const outside = vi.fn();
  document.addEventListener('keydown', outside);
  render(
    <Menu
      items={items}
      right
      label="More"
      trigger={(props) => <IconButton icon="more" label="More" tooltip={false} {...props} />}
    />,
  );
  const trigger = screen.getByRole('button', { name: 'More' });
  return { trigger, outside, cleanup: () => document.removeEventListener('keydown', outside) };
}

const item = (key: string, extra: Partial<MenuItem> = {}): MenuItem => ({ key, title: key, onSelect: vi.fn(), ...extra });

describe('menu', () => {
  it('marks its trigger and focuses the first enabled item when it opens', () => {
    const { trigger, cleanup } = setup([item('a', { disabled: true }), item('b'), item('c')]);
    expect(trigger.getAttribute('aria-haspopup')).toBe('menu');
    expect(trigger.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(trigger);
    expect(trigger.getAttribute('aria-expanded')).toBe('true');
    expect(screen.getByRole('menu').className).toBe('menu menu--right');
    expect(document.activeElement?.textContent).toBe('b');
    cleanup();
  });

  it.each([
    ['ArrowUp from the first goes to the last enabled', ['ArrowUp'], 'c'],
    ['ArrowDown skips disabled items', ['ArrowDown'], 'd'],
    ['ArrowDown cycles back to the first', ['ArrowDown', 'ArrowDown', 'ArrowDown'], 'a'],
    ['ArrowUp twice', ['ArrowUp', 'ArrowUp'], 'd'],
  ])('%s', (_name, keys, focused) => {
    const { trigger, cleanup } = setup([item('a'), item('x', { disabled: true }), item('d'), item('c'), item('z', { disabled: true })]);
    fireEvent.click(trigger);
    for (const key of keys) fireEvent.keyDown(document.activeElement as Element, { key });
    expect(document.activeElement?.textContent).toBe(focused);
    cleanup();
  });

  it('closes on Escape, gives the focus back to the trigger and keeps the key to itself', () => {
    const { trigger, outside, cleanup } = setup([item('a'), item('b')]);
    fireEvent.click(trigger);
    fireEvent.keyDown(document.activeElement as Element, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(trigger);
    expect(outside).not.toHaveBeenCalled();
    cleanup();
  });

  it('closes, returns the focus, then runs the chosen item', () => {
    const seen: string[] = [];
    const chosen = item('b', {
      onSelect: () => {
        seen.push(screen.queryByRole('menu') === null ? 'closed' : 'open');
        seen.push(document.activeElement === trigger ? 'trigger' : 'elsewhere');
      },
    });
    const { trigger, cleanup } = setup([item('a'), chosen]);
    fireEvent.click(trigger);
    fireEvent.click(screen.getByRole('menuitem', { name: 'b' }));
    expect(seen).toEqual(['closed', 'trigger']);
    cleanup();
  });

  it('closes when the focus leaves for something outside it', () => {
    const { trigger, cleanup } = setup([item('a')]);
    const elsewhere = document.createElement('button');
    document.body.appendChild(elsewhere);
    fireEvent.click(trigger);
    fireEvent.focusOut(screen.getByRole('menuitem', { name: 'a' }), { relatedTarget: elsewhere });
    expect(screen.queryByRole('menu')).toBeNull();
    elsewhere.remove();
    cleanup();
  });

  it('keeps the focus where it is when the pointer presses the trigger', () => {
    const { trigger, cleanup } = setup([item('a')]);
    const down = new MouseEvent('mousedown', { bubbles: true, cancelable: true });
    trigger.dispatchEvent(down);
    expect(down.defaultPrevented).toBe(true);
    cleanup();
  });
});
