// A row of a navigation rail: icon, label, optional detail, status and accessory.
import type { ComponentChildren, JSX } from 'preact';
import { openAddress } from './link';

export type NavMark = 'dot' | 'action';

export interface NavRowProps {
  icon: ComponentChildren;
  /** The icon is already its own box, with the `nav-row__icon` class: it goes in unwrapped. */
  bareIcon?: boolean;
  label: string;
  detail?: string | undefined;
  status?: string | undefined;
  tone?: string | undefined;
  mark?: NavMark | undefined;
  hint?: string | undefined;
  accessory?: ComponentChildren;
  /** With an address the row is a link opened in the system browser. */
  href?: string | undefined;
  current?: boolean;
  disabled?: boolean;
  dimmed?: boolean;
  compact?: boolean;
  onClick?: (() => void) | undefined;
  class?: string | undefined;
}

/** The row's hover title: the hint; when compact, the label joined with the hint or status. */
export function navRowTitle(label: string, hint: string | undefined, status: string | undefined, compact: boolean): string | undefined {
  if (!compact) return hint || undefined;
  const said = hint || status;
  if (!said) return label;
  if (said.startsWith(label)) return said;
  return `${label} · ${said}`;
}

export function NavRow({
  icon,
  bareIcon = false,
  label,
  detail,
  status,
  tone,
  mark,
  hint,
  accessory,
  href,
  current = false,
  disabled = false,
  dimmed = false,
  compact = false,
  onClick,
  class: extra,
}: NavRowProps): JSX.Element {
  let className = 'nav-row';
  if (dimmed) className += ' nav-row--dimmed';
  if (compact) className += ' nav-row--compact';
  if (extra) className += ` ${extra}`;

  let statusMark: ComponentChildren = null;
  if (status && mark === 'dot') {
    statusMark = <span class="nav-row__dot" role="img" aria-label={status} title={hint || status} />;
  } else if (status && compact) {
    statusMark = <span class="visually-hidden">{status}</span>;
  } else if (status) {
    let statusClass = 'nav-row__status';
    if (tone) statusClass += ` tone--${tone}`;
    if (mark === 'action') statusClass += ' nav-row__action';
    statusMark = <span class={statusClass}>{status}</span>;
  }

  // Children as a plain list rather than a fragment: a rail draws hundreds of rows, and each
  // fragment is one more component to create and compare.
  // A row without a detail has its label as its text, one element fewer per row.
  const textClass = compact ? 'nav-row__text visually-hidden' : 'nav-row__text';
  const text = detail ? (
    <span class={textClass}>
      <span class="nav-row__label">{label}</span>
      <span class="nav-row__detail">{detail}</span>
    </span>
  ) : (
    <span class={`${textClass} nav-row__label`}>{label}</span>
  );
  const body = [
    bareIcon ? icon : <span class="nav-row__icon">{icon}</span>,
    text,
    statusMark,
    !compact && accessory !== undefined && accessory !== null && <span class="nav-row__accessory">{accessory}</span>,
  ];
  const title = navRowTitle(label, hint, status, compact);

  if (href !== undefined) {
    return (
      <a
        class={className}
        href={href}
        title={title}
        aria-current={current ? 'page' : undefined}
        aria-disabled={disabled ? 'true' : undefined}
        onClick={(event) => {
          event.preventDefault();
          if (!disabled) void openAddress(href);
        }}
      >
        {body}
      </a>
    );
  }
  return (
    <button
      type="button"
      class={className}
      title={title}
      aria-current={current ? 'page' : undefined}
      disabled={disabled}
      onClick={onClick}
    >
      {body}
    </button>
  );
}
