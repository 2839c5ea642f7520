import type { ComponentChildren, JSX } from 'preact';

/** Wraps a possibly disabled control so that hovering it shows the reason. */
export function Explained({ reason, children }: { reason?: string | null | undefined; children: ComponentChildren }): JSX.Element {
  if (!reason) return <>{children}</>;
  return (
    <span class="explained" title={reason}>
      {children}
    </span>
  );
}
