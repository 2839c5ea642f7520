// The account banner drawn in the main window's banner slot.
import type { JSX } from 'preact';
import { translate } from '../../model/catalog';
import type { View } from '../../model/appState';
import { BANNER_LOOKS, bannerKeys, type AccountBanner } from '../../model/account';
import { consolePages } from '../../client/buildSettings';
import { Banner } from '../atoms/banner';
import { Button } from '../atoms/button';
import { IconButton } from '../atoms/iconButton';
import { Link } from '../atoms/link';

export function walletAddress(): string {
  return consolePages.wallet;
}

export interface AccountBannerViewProps {
  banner: AccountBanner;
  onShow: (view: View) => void;
  onRefresh: () => void;
}

export function AccountBannerView({ banner, onShow, onRefresh }: AccountBannerViewProps): JSX.Element {
  const { kind, params } = banner;
  const keys = bannerKeys(kind);
  const look = BANNER_LOOKS[kind];
  const label = translate(keys.action, params);
  let action: JSX.Element;
  switch (look.action) {
    case 'sign-in':
      action = (
        <Button variant={look.primary ? 'primary' : undefined} size="small" onClick={() => onShow('login')}>
          {label}
        </Button>
      );
      break;
    case 'refresh':
      action = <IconButton icon="refresh" label={label} onClick={onRefresh} />;
      break;
    case 'wallet':
      action = (
        <Link href={walletAddress()} variant="default" size="small" icon="card">
          {label}
        </Link>
      );
      break;
  }
  return <Banner tone={look.tone} icon={look.icon} title={translate(keys.title, params)} body={translate(keys.body, params)} actions={action} class="account-banner" />;
}
