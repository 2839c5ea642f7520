// The tooltip around a control: shown after a pointer rests on it or on keyboard focus, one at a time.
import type { ComponentChildren, JSX } from 'preact';
import { useEffect, useLayoutEffect, useReducer, useRef } from 'preact/hooks';
import { placeTooltip, TOOLTIP_DELAY_MS, tooltipTransition, type TooltipEvent, type TooltipState } from './tooltipMachine';

export interface TooltipProps {
  /** No text means no anchor at all. */
  text?: string | null | undefined;
  shortcut?: string | undefined;
  /** The id of the tooltip element; with `describes` it stays in the document while hidden. */
  id?: string | undefined;
  describes?: boolean;
  class?: string;
  children: ComponentChildren;
}

// Only the shown tooltip is registered; showing another dismisses it.
let shownDismiss: (() => void) | null = null;

function isKeyboardFocus(element: Element | null): boolean {
  if (!element) return false;
  try {
    return element.matches(':focus-visible');
  } catch {
    return false;
  }
}

export function Tooltip(props: TooltipProps): JSX.Element {
  if (!props.text) return <>{props.children}</>;
  return <TooltipAnchor {...props} text={props.text} />;
}

function TooltipAnchor({ text, shortcut, id, describes = false, class: className, children }: TooltipProps & { text: string }): JSX.Element {
  const [state, send] = useReducer<TooltipState, TooltipEvent>(tooltipTransition, 'hidden');
  const anchor = useRef<HTMLSpanElement>(null);
  const tip = useRef<HTMLSpanElement>(null);
  const shown = state === 'shown';

  useEffect(() => {
    if (state !== 'waiting') return;
    const timer = setTimeout(() => send('elapsed'), TOOLTIP_DELAY_MS);
    return () => clearTimeout(timer);
  }, [state]);

  useEffect(() => {
    const element = anchor.current;
    if (!element) return;
    const onFocusIn = (event: FocusEvent) => {
      if (isKeyboardFocus(event.target as Element | null)) send('focus');
    };
    const onFocusOut = (event: FocusEvent) => {
      const next = event.relatedTarget as Node | null;
      if (!next || !element.contains(next)) send('leave');
    };
    element.addEventListener('focusin', onFocusIn);
    element.addEventListener('focusout', onFocusOut);
    return () => {
      element.removeEventListener('focusin', onFocusIn);
      element.removeEventListener('focusout', onFocusOut);
    };
  }, []);

  useLayoutEffect(() => {
    if (!shown) return;
    const box = anchor.current;
    const bubble = tip.current;
    if (box && bubble) {
      const rect = box.getBoundingClientRect();
      const size = bubble.getBoundingClientRect();
      const place = placeTooltip(rect, size, { width: window.innerWidth, height: window.innerHeight });
      bubble.style.left = `${place.left}px`;
      bubble.style.top = `${place.top}px`;
      bubble.dataset['side'] = place.side;
    }
    const dismiss = () => send('dismiss');
    if (shownDismiss && shownDismiss !== dismiss) shownDismiss();
    shownDismiss = dismiss;
    // Escape belongs to the tooltip first: it hides the tooltip and nothing else.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      dismiss();
    };
    window.addEventListener('keydown', onKey, true);
    document.addEventListener('scroll', dismiss, true);
    window.addEventListener('blur', dismiss);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      document.removeEventListener('scroll', dismiss, true);
      window.removeEventListener('blur', dismiss);
      if (shownDismiss === dismiss) shownDismiss = null;
    };
  }, [shown]);

  const onPointerLeave = () => {
    // A keyboard-focused control inside keeps its tooltip when the pointer wanders off.
    if (shown && anchor.current?.contains(document.activeElement) && isKeyboardFocus(document.activeElement)) return;
    send('leave');
  };

  const bubble =
    shown || describes ? (
      <span ref={tip} id={id} role="tooltip" class="tooltip" hidden={!shown}>
        {text}
        {shortcut && <kbd class="tooltip__shortcut">{shortcut}</kbd>}
      </span>
    ) : null;

  return (
    <span
      ref={anchor}
      class={className ? `tooltip-anchor ${className}` : 'tooltip-anchor'}
      onPointerEnter={() => send('enter')}
      onPointerLeave={onPointerLeave}
      onPointerDown={() => send('dismiss')}
      onClick={() => send('dismiss')}
    >
      {children}
      {bubble}
    </span>
  );
}
