// The account banner drawn in the main window's banner slot.
import type { JSX } from 'preact';
import { consoleOrigin } from '../../client/buildSettings';
import { translate } from '../../model/catalog';
import type { View } from '../../model/appState';
import { Banner, type BannerTone } from '../atoms/banner';
import { Button } from '../atoms/button';
import { IconButton } from '../atoms/iconButton';
import type { IconName } from '../atoms/icons';
import { Link } from '../atoms/link';
import type { AccountBanner, BannerKind } from './account';

const LOOKS: Readonly<Record<BannerKind, { tone: BannerTone; icon: IconName }>> = {
  'signed-out': { tone: 'danger', icon: 'alert' },
  rejected: { tone: 'danger', icon: 'alert' },
  offline: { tone: 'neutral', icon: 'offline' },
  expiring: { tone: 'warning', icon: 'clock' },
  'low-balance': { tone: 'warning', icon: 'warning' },
};

export function walletAddress(): string {
  return `${consoleOrigin}/console/wallet`;
}

export interface AccountBannerViewProps {
  banner: AccountBanner;
  onShow: (view: View) => void;
  onRefresh: () => void;
}

export function AccountBannerView({ banner, onShow, onRefresh }: AccountBannerViewProps): JSX.Element {
  const { kind, params } = banner;
  const key = (part: string) => translate(`banner.${kind}.${part}`, params);
  const look = LOOKS[kind];
  let action: JSX.Element;
  switch (kind) {
    case 'signed-out':
    case 'rejected':
      action = (
        <Button variant="primary" size="small" onClick={() => onShow('login')}>
          {key('action')}
        </Button>
      );
      break;
    case 'offline':
      action = <IconButton icon="refresh" label={key('action')} onClick={onRefresh} />;
      break;
    case 'expiring':
      action = (
        <Button size="small" onClick={() => onShow('login')}>
          {key('action')}
        </Button>
      );
      break;
    case 'low-balance':
      action = (
        <Link href={walletAddress()} variant="default" size="small" icon="card">
          {key('action')}
        </Link>
      );
      break;
  }
  return <Banner tone={look.tone} icon={look.icon} title={key('title')} body={key('body')} actions={action} class="account-banner" />;
}
