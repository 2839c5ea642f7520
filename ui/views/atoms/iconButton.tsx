// A square button with one icon; its label is spoken and shown as its tooltip.
import type { JSX, Ref } from 'preact';
import { useId } from 'preact/hooks';
import { Icon, type IconName } from './icons';
import { Spinner } from './spinner';
import { Tooltip } from './tooltip';

type NativeButton = Omit<JSX.HTMLAttributes<HTMLButtonElement>, 'icon' | 'label' | 'class' | 'ref' | 'size'>;

export interface IconButtonProps extends NativeButton {
  icon: IconName;
  label: string;
  shortcut?: string | undefined;
  /** Why the control is disabled; it becomes the tooltip and the description. */
  reason?: string | null | undefined;
  small?: boolean | undefined;
  tone?: 'accent' | 'danger' | undefined;
  pressed?: boolean | undefined;
  expanded?: boolean | undefined;
  busy?: boolean | undefined;
  disabled?: boolean | undefined;
  /** False leaves the tooltip off, for places that explain themselves otherwise. */
  tooltip?: boolean | undefined;
  /** Id of an element that describes the button when no blocked reason does. */
  describedBy?: string | undefined;
  class?: string | undefined;
  buttonRef?: Ref<HTMLButtonElement> | undefined;
}

export function iconButtonClass(small?: boolean, tone?: 'accent' | 'danger', extra?: string): string {
  let name = 'icon-button';
  if (small) name += ' icon-button--small';
  if (tone) name += ` icon-button--${tone}`;
  if (extra) name += ` ${extra}`;
  return name;
}

export function IconButton({
  icon,
  label,
  shortcut,
  reason,
  small = false,
  tone,
  pressed,
  expanded,
  busy = false,
  disabled = false,
  tooltip = true,
  describedBy,
  class: extra,
  buttonRef,
  ...rest
}: IconButtonProps): JSX.Element {
  const tipId = useId();
  const explains = Boolean(reason);
  const button = (
    <button
      {...rest}
      ref={buttonRef}
      type="button"
      class={iconButtonClass(small, tone, extra)}
      aria-label={shortcut ? `${label} ${shortcut}` : label}
      aria-describedby={explains ? tipId : describedBy}
      {...(pressed === undefined ? {} : { 'aria-pressed': pressed ? 'true' : 'false' })}
      {...(expanded === undefined ? {} : { 'aria-expanded': expanded ? 'true' : 'false' })}
      aria-busy={busy ? 'true' : undefined}
      disabled={disabled || busy || explains}
    >
      {busy ? <Spinner silent /> : <Icon name={icon} size={small ? 14 : 16} />}
    </button>
  );
  if (!tooltip) return button;
  return (
    <Tooltip text={explains ? reason : label} shortcut={explains ? undefined : shortcut} id={tipId} describes={explains}>
      {button}
    </Tooltip>
  );
}
