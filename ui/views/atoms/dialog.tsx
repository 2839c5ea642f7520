// Modal dialogs: focus kept inside, Escape and the backdrop cancel, focus returned on close.
import type { ComponentChildren, JSX } from 'preact';
import { useId, useLayoutEffect, useRef } from 'preact/hooks';
import { translate } from '../../model/catalog';
import { Button, type ButtonVariant } from './button';
import { Tooltip } from './tooltip';

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  'summary',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

/** The elements Tab cycles through, in document order. */
export function focusables(container: ParentNode): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE));
}

/** Tab and Shift+Tab inside a container: cyclic; from outside the list, the first or the last. */
export function cycleFocus(container: ParentNode, backwards: boolean): void {
  const list = focusables(container);
  if (list.length === 0) return;
  const at = list.indexOf(document.activeElement as HTMLElement);
  let next: HTMLElement | undefined;
  if (at < 0) next = backwards ? list[list.length - 1] : list[0];
  else next = list[(at + (backwards ? -1 : 1) + list.length) % list.length];
  next?.focus();
}

export interface DialogProps {
  title: ComponentChildren;
  description?: ComponentChildren;
  icon?: ComponentChildren;
  onCancel: () => void;
  cancelLabel?: string | undefined;
  /** Disables the cancel button and explains why. */
  cancelReason?: string | null | undefined;
  /** The confirm control(s), after the cancel button. */
  actions?: ComponentChildren;
  class?: string | undefined;
  children?: ComponentChildren;
}

const present = (value: unknown): boolean =>
  value !== undefined && value !== null && value !== false && value !== '' && !(Array.isArray(value) && value.every((v) => !present(v)));

export function Dialog({ title, description, icon, onCancel, cancelLabel, cancelReason, actions, class: extra, children }: DialogProps): JSX.Element {
  const titleId = useId();
  const descriptionId = useId();
  const dialog = useRef<HTMLDivElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);
  const cancelRef = useRef(onCancel);
  cancelRef.current = onCancel;
  const plain = !present(icon);
  const hasDescription = present(description);

  useLayoutEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    if (cancel.current && !cancel.current.disabled) cancel.current.focus();
    else dialog.current?.focus();
    return () => {
      if (before && before.isConnected && typeof before.focus === 'function') before.focus();
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      cancelRef.current();
    } else if (event.key === 'Tab') {
      event.preventDefault();
      if (dialog.current) cycleFocus(dialog.current, event.shiftKey);
    }
  };

  const descriptionBlock = hasDescription ? (
    <p class="dialog__description" id={descriptionId}>
      {description}
    </p>
  ) : null;
  const content = plain ? [descriptionBlock, children] : [children];
  const showContent = content.some((part) => present(part));

  let className = 'dialog';
  if (plain) className += ' dialog--plain';
  if (extra) className += ` ${extra}`;

  const cancelButton = (
    <Button size="large" buttonRef={cancel} disabled={Boolean(cancelReason)} onClick={() => onCancel()}>
      {cancelLabel ?? translate('action.cancel')}
    </Button>
  );

  return (
    <div
      class="dialog__backdrop"
      onPointerDown={(event) => {
        if (event.target === event.currentTarget) onCancel();
      }}
    >
      <div
        ref={dialog}
        class={className}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={hasDescription ? descriptionId : undefined}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        <div class="dialog__header">
          {!plain && icon}
          <div class="dialog__heading">
            <h2 class="dialog__title" id={titleId}>
              {title}
            </h2>
            {!plain && descriptionBlock}
          </div>
        </div>
        {showContent && <div class="dialog__content">{content}</div>}
        <div class="dialog__actions">
          {cancelReason ? (
            <Tooltip text={cancelReason}>{cancelButton}</Tooltip>
          ) : (
            cancelButton
          )}
          {actions}
        </div>
      </div>
    </div>
  );
}

export interface ConfirmPoint {
  title: ComponentChildren;
  body?: ComponentChildren;
  warning?: boolean;
}

export interface ConfirmDialogProps extends Omit<DialogProps, 'actions' | 'children'> {
  body?: ComponentChildren;
  points?: readonly ConfirmPoint[];
  footnote?: ComponentChildren;
  confirmLabel: string;
  danger?: boolean;
  busy?: boolean;
  confirmDisabled?: boolean;
  onConfirm: () => void;
  children?: ComponentChildren;
}

export function ConfirmDialog({ body, points, footnote, confirmLabel, danger = false, busy = false, confirmDisabled = false, onConfirm, children, ...dialog }: ConfirmDialogProps): JSX.Element {
  const variant: ButtonVariant = danger ? 'danger' : 'primary';
  return (
    <Dialog
      {...dialog}
      actions={
        <Button variant={variant} size="large" busy={busy} disabled={confirmDisabled} onClick={onConfirm}>
          {confirmLabel}
        </Button>
      }
    >
      {present(body) && <p class="dialog__body">{body}</p>}
      {points && points.length > 0 && (
        <ul class="points">
          {points.map((point, index) => (
            <li key={index} class={point.warning ? 'points__item points__item--warning' : 'points__item'}>
              <strong class="points__title">{point.title}</strong>
              {present(point.body) && <span class="points__body">{point.body}</span>}
            </li>
          ))}
        </ul>
      )}
      {children}
      {present(footnote) && <p class="note">{footnote}</p>}
    </Dialog>
  );
}
