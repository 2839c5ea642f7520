import type { ComponentChildren, JSX } from 'preact';
import { translate } from '../../model/catalog';
import { describeError } from '../../model/operations/errors';
import { IconButton } from './iconButton';
import { Icon, type IconName } from './icons';

export type BannerTone = 'neutral' | 'warning' | 'danger';

export interface BannerProps {
  tone?: BannerTone;
  icon?: IconName | undefined;
  title?: ComponentChildren;
  body?: ComponentChildren;
  detail?: string | null | undefined;
  actions?: ComponentChildren;
  class?: string | undefined;
}

const present = (value: unknown) => value !== undefined && value !== null && value !== false && value !== '';

export function Banner({ tone = 'neutral', icon, title, body, detail, actions, class: extra }: BannerProps): JSX.Element {
  let className = tone === 'neutral' ? 'banner' : `banner banner--${tone}`;
  if (extra) className += ` ${extra}`;
  const mark: IconName = icon ?? (tone === 'warning' ? 'warning' : 'alert');
  return (
    <div class={className} role={tone === 'danger' ? 'alert' : 'status'}>
      <Icon name={mark} size={18} class="banner__icon" />
      <div class="banner__text">
        <p>
          {present(title) && <strong class="banner__title">{title}</strong>}
          {present(title) && present(body) && ' '}
          {present(body) && <span class="banner__body">{body}</span>}
        </p>
        {present(detail) && <pre class="banner__detail selectable">{detail}</pre>}
      </div>
      {present(actions) && <div class="banner__actions">{actions}</div>}
    </div>
  );
}

export interface ErrorBannerProps {
  error: unknown;
  title?: string | undefined;
  onRetry?: (() => void) | undefined;
  actions?: ComponentChildren;
  class?: string | undefined;
}

/** A danger banner for an error, worded by describeError. */
export function ErrorBanner({ error, title, onRetry, actions, class: extra }: ErrorBannerProps): JSX.Element {
  const description = describeError(error);
  const message = translate(description.key, description.params);
  return (
    <Banner
      tone="danger"
      class={extra}
      title={title ?? message}
      body={title === undefined ? undefined : message}
      detail={description.detail}
      actions={
        onRetry || present(actions) ? (
          <>
            {onRetry && <IconButton icon="refresh" label={translate('action.retry')} onClick={onRetry} />}
            {actions}
          </>
        ) : undefined
      }
    />
  );
}
