// Text buttons and links drawn as buttons.
import type { ComponentChildren, JSX, Ref } from 'preact';
import { Icon, type IconName } from './icons';
import { Spinner } from './spinner';

export type ButtonVariant = 'primary' | 'danger' | 'quiet';
export type ButtonSize = 'small' | 'large';

export function buttonClass(variant?: ButtonVariant, size?: ButtonSize, extra?: string): string {
  let name = 'button';
  if (variant) name += ` button--${variant}`;
  if (size) name += ` button--${size}`;
  if (extra) name += ` ${extra}`;
  return name;
}

type NativeButton = Omit<JSX.HTMLAttributes<HTMLButtonElement>, 'icon' | 'size' | 'class' | 'ref'>;

export interface ButtonProps extends NativeButton {
  variant?: ButtonVariant | undefined;
  size?: ButtonSize | undefined;
  icon?: IconName | undefined;
  busy?: boolean | undefined;
  disabled?: boolean | undefined;
  class?: string | undefined;
  buttonRef?: Ref<HTMLButtonElement> | undefined;
  type?: 'button' | 'submit' | undefined;
  children?: ComponentChildren;
}

export function Button({ variant, size, icon, busy = false, disabled = false, class: extra, buttonRef, children, type, ...rest }: ButtonProps): JSX.Element {
  return (
    <button
      {...rest}
      ref={buttonRef}
      type={type ?? 'button'}
      class={buttonClass(variant, size, extra)}
      disabled={disabled || busy}
      aria-busy={busy ? 'true' : undefined}
    >
      {busy ? <Spinner silent /> : icon ? <Icon name={icon} size={16} /> : null}
      {children !== undefined && children !== null && <span class="button__label">{children}</span>}
    </button>
  );
}
