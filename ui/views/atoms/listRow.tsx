import type { ComponentChildren, JSX } from 'preact';

export function ListBox({ class: extra, label, children }: { class?: string; label?: string; children?: ComponentChildren }): JSX.Element {
  return (
    <div class={extra ? `list-box ${extra}` : 'list-box'} role={label ? 'group' : undefined} aria-label={label}>
      {children}
    </div>
  );
}

export interface ListRowProps {
  icon?: ComponentChildren;
  title: ComponentChildren;
  titleHint?: string | undefined;
  detail?: ComponentChildren;
  /** Draws the detail in monospace and lets it be selected (paths, values). */
  mono?: boolean;
  detailRole?: 'status' | undefined;
  note?: ComponentChildren;
  /** Shows the row-actions group only while hovered or focused inside. */
  reveals?: boolean;
  below?: ComponentChildren;
  class?: string | undefined;
  children?: ComponentChildren;
}

const present = (value: unknown) => value !== undefined && value !== null && value !== false && value !== '';

export function ListRow({ icon, title, titleHint, detail, mono = false, detailRole, note, reveals = false, below, class: extra, children }: ListRowProps): JSX.Element {
  let className = 'list-row';
  if (present(icon)) className += ' list-row--icon';
  if (reveals) className += ' list-row--reveals';
  if (extra) className += ` ${extra}`;
  return (
    <div class={className}>
      <div class="list-row__main">
        {present(icon) && <span class="list-row__icon">{icon}</span>}
        <div class="list-row__text">
          <span class="list-row__title" title={titleHint}>
            {title}
          </span>
          {present(detail) && (
            <span class={mono ? 'list-row__detail list-row__detail--mono selectable' : 'list-row__detail'} role={detailRole}>
              {detail}
            </span>
          )}
          {present(note) && <span class="list-row__note">{note}</span>}
        </div>
        {present(children) && <div class="list-row__trailing">{children}</div>}
      </div>
      {present(below) && <div class="list-row__below">{below}</div>}
    </div>
  );
}

/** The trailing group of a revealing row. */
export function RowActions({ children }: { children?: ComponentChildren }): JSX.Element {
  return <div class="row-actions">{children}</div>;
}
