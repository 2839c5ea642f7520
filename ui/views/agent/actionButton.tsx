// One control per action descriptor: a button, a small icon button, a link or a route switch.
import type { JSX } from 'preact';
import { translate } from '../../model/catalog';
import type { ActionDescriptor } from '../../model/agentPage';
import { Button } from '../atoms/button';
import { Explained } from '../atoms/explained';
import { IconButton } from '../atoms/iconButton';
import { Link } from '../atoms/link';
import { blockedText, hoverTitle, iconOf, tooltipText } from './actionText';
import type { PageHandlers } from './handlers';
import { OpenAction } from './openAction';

const ACCENT = new Set(['connect', 'reconnect', 'takeover', 'repair', 'update']);

export interface ActionButtonProps {
  descriptor: ActionDescriptor;
  handlers: PageHandlers;
  /** Route rows and install rows draw small icon buttons. */
  compact?: boolean;
}

export function ActionButton({ descriptor, handlers, compact = false }: ActionButtonProps): JSX.Element {
  const ready = descriptor.status === 'ready';
  const running = descriptor.status === 'running';
  const reason = blockedText(descriptor);
  const icon = iconOf(descriptor);
  const label = translate(descriptor.label);
  const variant = descriptor.primary ? ('primary' as const) : undefined;
  const wrap = (control: JSX.Element) => <Explained reason={reason}>{control}</Explained>;

  switch (descriptor.kind) {
    case 'open-app':
    case 'open-terminal':
      // The header draws these (they depend on what is being opened).
      return <OpenAction descriptor={descriptor} handlers={handlers} />;
    case 'download':
      return (
        <Link href={descriptor.url ?? ''} variant={variant ?? 'default'} icon={icon} title={hoverTitle(descriptor)}>
          {label}
        </Link>
      );
    case 'install-surface':
    case 'prepare-code':
      return wrap(
        <Button
          size="small"
          icon={icon}
          disabled={!ready}
          title={hoverTitle(descriptor)}
          onClick={() => (descriptor.kind === 'prepare-code' ? handlers.prepare() : handlers.install(descriptor.surface ?? null))}
        >
          {label}
        </Button>,
      );
    case 'use-route':
      if (descriptor.quiet) {
        return wrap(
          <Button variant="quiet" size="small" icon={icon} disabled={!ready} title={hoverTitle(descriptor)} onClick={() => handlers.useRoute(descriptor.route ?? null)}>
            {label}
          </Button>,
        );
      }
      return (
        <IconButton
          small
          icon={icon ?? 'swap'}
          label={tooltipText(descriptor)}
          reason={reason}
          disabled={!ready}
          onClick={() => handlers.useRoute(descriptor.route ?? null)}
        />
      );
    default: {
      const kind = descriptor.kind;
      if (compact) {
        return (
          <IconButton
            small
            icon={icon ?? 'plug'}
            label={tooltipText(descriptor)}
            tone={kind === 'disconnect' ? 'danger' : ACCENT.has(kind) ? 'accent' : undefined}
            reason={reason}
            disabled={!ready && !running}
            busy={running}
            onClick={() => handlers.start(kind)}
          />
        );
      }
      return wrap(
        <Button variant={variant} icon={icon} disabled={!ready} busy={running} title={hoverTitle(descriptor)} onClick={() => handlers.start(kind)}>
          {label}
        </Button>,
      );
    }
  }
}
