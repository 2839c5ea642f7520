import type { JSX } from 'preact';
import { translate } from '../../model/catalog';
import { IconButton } from './iconButton';

export function QuietFailure({ message, onRetry }: { message: string; onRetry: () => void }): JSX.Element {
  return (
    <p class="quiet-failure note note--small">
      <span>{message}</span>
      <IconButton icon="refresh" label={translate('action.retry')} small onClick={onRetry} />
    </p>
  );
}
