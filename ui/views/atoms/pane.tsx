// The page frame: a header that drags the window, the scrolling screen, then a slot for dialogs.
import type { ComponentChildren, JSX } from 'preact';

export const DRAG_REGION = { 'data-drag-region': '' } as const;

export interface PaneProps {
  /** The page heading, which labels the pane. */
  name: ComponentChildren;
  nameId: string;
  class?: string | undefined;
  /** Before the heading (an icon). */
  lead?: ComponentChildren;
  /** After the heading (a chip). */
  after?: ComponentChildren;
  versions?: ComponentChildren;
  actions?: ComponentChildren;
  screenClass?: string | undefined;
  dialogs?: ComponentChildren;
  children?: ComponentChildren;
}

const present = (value: unknown) => value !== undefined && value !== null && value !== false;

export function Pane({ name, nameId, class: extra, lead, after, versions, actions, screenClass, dialogs, children }: PaneProps): JSX.Element {
  return (
    <section class={extra ? `pane ${extra}` : 'pane'} aria-labelledby={nameId}>
      <header class="pane__header" {...DRAG_REGION}>
        {lead}
        <h1 class="pane__name" id={nameId}>
          {name}
        </h1>
        {after}
        {present(versions) && <span class="pane__versions">{versions}</span>}
        {present(actions) && <div class="pane__actions">{actions}</div>}
      </header>
      <div class={screenClass ? `screen ${screenClass}` : 'screen'}>{children}</div>
      {dialogs}
    </section>
  );
}

/** The bare strip at the top of a window without a pane header. */
export function TitleBar(): JSX.Element {
  return <div class="titlebar" {...DRAG_REGION} />;
}
