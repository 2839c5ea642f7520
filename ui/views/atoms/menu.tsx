// A menu opened from a trigger the caller draws; arrow keys move, Escape returns to the trigger.
import type { ComponentChildren, JSX } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { Icon, type IconName } from './icons';

export interface MenuItem {
  key: string;
  title: string;
  detail?: string | undefined;
  icon?: IconName | undefined;
  accent?: boolean;
  danger?: boolean;
  separated?: boolean;
  disabled?: boolean;
  onSelect: () => void;
}

/** What the trigger must carry; spread it onto a button (IconButton and Button accept these). */
export interface MenuTriggerProps {
  buttonRef: (element: HTMLButtonElement | null) => void;
  'aria-haspopup': 'menu';
  'aria-expanded': boolean;
  onClick: () => void;
  onPointerDown: (event: PointerEvent) => void;
  onMouseDown: (event: MouseEvent) => void;
}

export interface MenuProps {
  items: readonly MenuItem[];
  right?: boolean;
  label?: string | undefined;
  trigger: (props: MenuTriggerProps) => ComponentChildren;
  class?: string | undefined;
}

function itemClass(item: MenuItem): string {
  let name = 'menu__item';
  if (item.accent) name += ' menu__item--accent';
  if (item.danger) name += ' menu__item--danger';
  if (item.separated) name += ' menu__item--separated';
  if (item.icon) name += ' menu__item--icon';
  return name;
}

/** The next enabled item from the focused one, cycling; from none, the first (down) or last (up). */
export function stepFocus(items: readonly HTMLElement[], current: Element | null, backwards: boolean): HTMLElement | undefined {
  if (items.length === 0) return undefined;
  const at = current ? items.indexOf(current as HTMLElement) : -1;
  if (at < 0) return backwards ? items[items.length - 1] : items[0];
  const next = (at + (backwards ? -1 : 1) + items.length) % items.length;
  return items[next];
}

// Pressing the pointer on the trigger or the menu keeps the focus where it is.
const keepFocus = (event: Event) => event.preventDefault();

export function Menu({ items, right = false, label, trigger, class: extra }: MenuProps): JSX.Element {
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const triggerButton = useRef<HTMLButtonElement | null>(null);

  const enabledItems = (): HTMLElement[] =>
    Array.from(list.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? []).filter(
      (element) => !(element as HTMLButtonElement).disabled,
    );

  // The chosen item runs once the menu has gone, so what it opens finds the focus on the trigger.
  const chosen = useRef<MenuItem | null>(null);
  useEffect(() => {
    if (open) {
      enabledItems()[0]?.focus();
      return;
    }
    const item = chosen.current;
    chosen.current = null;
    item?.onSelect();
  }, [open]);

  const close = (returnFocus: boolean) => {
    setOpen(false);
    if (returnFocus) triggerButton.current?.focus();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (!open) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close(true);
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      stepFocus(enabledItems(), document.activeElement, event.key === 'ArrowUp')?.focus();
    }
  };

  const onFocusOut = (event: FocusEvent) => {
    const next = event.relatedTarget as Node | null;
    if (open && (!next || !anchor.current?.contains(next))) setOpen(false);
  };

  const select = (item: MenuItem) => {
    chosen.current = item;
    close(true);
  };

  return (
    <div
      ref={anchor}
      class={extra ? `menu-anchor ${extra}` : 'menu-anchor'}
      data-no-drag=""
      onKeyDown={onKeyDown}
      onFocusOut={onFocusOut}
    >
      {trigger({
        buttonRef: (element) => {
          triggerButton.current = element;
        },
        'aria-haspopup': 'menu',
        'aria-expanded': open,
        onClick: () => setOpen((was) => !was),
        onPointerDown: keepFocus,
        onMouseDown: keepFocus,
      })}
      {open && (
        <div ref={list} role="menu" aria-label={label} class={right ? 'menu menu--right' : 'menu'} onPointerDown={keepFocus} onMouseDown={keepFocus}>
          {items.map((item) => (
            <button
              key={item.key}
              type="button"
              role="menuitem"
              tabIndex={-1}
              class={itemClass(item)}
              disabled={item.disabled}
              onClick={() => select(item)}
            >
              {item.icon && <Icon name={item.icon} size={14} />}
              {item.detail ? (
                <span class="menu__text">
                  <span class="menu__title">{item.title}</span>
                  <span class="menu__detail">{item.detail}</span>
                </span>
              ) : (
                <span class="menu__title">{item.title}</span>
              )}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
