// The toast region: bottom centre, one toast per message, each closing itself after a while.
import type { JSX } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { translate } from '../../model/catalog';
import { Button } from './button';
import { IconButton } from './iconButton';
import { Icon } from './icons';

export interface ToastView {
  id: number;
  tone: 'success' | 'warning';
  message: string;
  action?: { label: string; run: () => void } | undefined;
  lasting?: boolean | undefined;
}

export const TOAST_MS = 5000;
export const TOAST_WITH_ACTION_MS = 9000;

/** How long a toast stays; null for a lasting one. */
export function toastDuration(toast: Pick<ToastView, 'action' | 'lasting'>): number | null {
  if (toast.lasting) return null;
  return toast.action ? TOAST_WITH_ACTION_MS : TOAST_MS;
}

function Toast({ toast, onDismiss }: { toast: ToastView; onDismiss: (id: number) => void }): JSX.Element {
  const duration = toastDuration(toast);
  const dismiss = useRef(onDismiss);
  dismiss.current = onDismiss;
  useEffect(() => {
    if (duration === null) return;
    const timer = setTimeout(() => dismiss.current(toast.id), duration);
    return () => clearTimeout(timer);
  }, [toast.id, duration]);
  const success = toast.tone === 'success';
  return (
    <div class={`toast toast--${toast.tone}`} data-toast={toast.id}>
      <Icon name={success ? 'check' : 'warning'} size={18} class={success ? 'toast__icon--success' : 'toast__icon--warning'} />
      <span class="toast__message">{toast.message}</span>
      {toast.action && (
        <Button
          variant="quiet"
          size="small"
          onClick={() => {
            const run = toast.action?.run;
            onDismiss(toast.id);
            run?.();
          }}
        >
          {toast.action.label}
        </Button>
      )}
      <IconButton icon="close" small label={translate('action.close')} onClick={() => onDismiss(toast.id)} />
    </div>
  );
}

export function Toasts({ toasts, onDismiss }: { toasts: readonly ToastView[]; onDismiss: (id: number) => void }): JSX.Element {
  return (
    <div class="toasts" role="status" aria-live="polite">
      {toasts.map((toast) => (
        <Toast key={toast.id} toast={toast} onDismiss={onDismiss} />
      ))}
    </div>
  );
}
