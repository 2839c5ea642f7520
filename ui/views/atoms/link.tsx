// Links open in the system browser, never in the page, and only on the secure web scheme.
import type { ComponentChildren, JSX } from 'preact';
import { openExternal } from '../../client/host';
import { logProblem } from '../../model/problems';
import { buttonClass, type ButtonSize, type ButtonVariant } from './button';
import { Icon, type IconName } from './icons';

/** Opens the address in the browser; a refusal or a failure is logged, never thrown. */
export async function openAddress(address: string): Promise<boolean> {
  try {
    await openExternal(address);
    return true;
  } catch (error) {
    logProblem('external link: could not open', address, error);
    return false;
  }
}

export interface LinkProps {
  href: string;
  variant?: ButtonVariant | 'default' | undefined;
  size?: ButtonSize | undefined;
  icon?: IconName | undefined;
  class?: string | undefined;
  title?: string | undefined;
  children?: ComponentChildren;
}

export function Link({ href, variant, size, icon, class: extra, title, children }: LinkProps): JSX.Element {
  const styled = variant !== undefined || size !== undefined;
  const className = styled ? buttonClass(variant === 'default' ? undefined : variant, size, extra) : extra ? `link ${extra}` : 'link';
  return (
    <a
      class={className}
      href={href}
      title={title}
      rel="noreferrer"
      onClick={(event) => {
        event.preventDefault();
        void openAddress(href);
      }}
    >
      {icon && <Icon name={icon} size={16} />}
      {styled ? <span class="button__label">{children}</span> : children}
    </a>
  );
}
