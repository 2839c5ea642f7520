import type { ComponentChildren, JSX } from 'preact';

export interface SectionProps {
  title: string;
  action?: ComponentChildren;
  class?: string | undefined;
  id?: string | undefined;
  children?: ComponentChildren;
}

export function Section({ title, action, class: extra, id, children }: SectionProps): JSX.Element {
  const headingId = id ? `${id}-title` : undefined;
  return (
    <section class={extra ? `section ${extra}` : 'section'} id={id} aria-labelledby={headingId}>
      <div class="section__header">
        <h2 class="section__title" id={headingId}>
          {title}
        </h2>
        {action !== undefined && action !== null && action !== false && <div class="section__action">{action}</div>}
      </div>
      {children}
    </section>
  );
}
