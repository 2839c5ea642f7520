import type { ComponentChildren, JSX } from 'preact';

export function EmptyState({ title, body, action }: { title: string; body?: string | undefined; action?: ComponentChildren }): JSX.Element {
  return (
    <div class="empty-state">
      <h2 class="empty-state__title">{title}</h2>
      {body && <p class="empty-state__body">{body}</p>}
      {action}
    </div>
  );
}
