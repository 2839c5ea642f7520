// The one account banner above the main window's page: the first rule that applies wins.
import type { Agent, Overview } from '../records';
import { formatMoney } from '../format';
import { usableBalance } from './balance';

export type BannerKind = 'signed-out' | 'rejected' | 'offline' | 'expiring' | 'low-balance';
export type BannerTone = 'neutral' | 'warning' | 'danger';
/** What the banner's button does. */
export type BannerAction = 'sign-in' | 'refresh' | 'wallet';
export type BannerIcon = 'alert' | 'offline' | 'clock' | 'warning';

export interface AccountBanner {
  readonly kind: BannerKind;
  readonly params: Readonly<Record<string, string | number>>;
}

export interface BannerLook {
  readonly tone: BannerTone;
  readonly icon: BannerIcon;
  readonly action: BannerAction;
  /** The sign-in of a signed-out or rejected account is the one thing to do: a primary button. */
  readonly primary: boolean;
}

export const BANNER_LOOKS: Readonly<Record<BannerKind, BannerLook>> = {
  'signed-out': { tone: 'danger', icon: 'alert', action: 'sign-in', primary: true },
  rejected: { tone: 'danger', icon: 'alert', action: 'sign-in', primary: true },
  offline: { tone: 'neutral', icon: 'offline', action: 'refresh', primary: false },
  expiring: { tone: 'warning', icon: 'clock', action: 'sign-in', primary: false },
  'low-balance': { tone: 'warning', icon: 'warning', action: 'wallet', primary: false },
};

export const LOW_BALANCE_BELOW = 1;
export const EXPIRING_WITHIN_DAYS = 7;

const USING_GATEWAY: ReadonlySet<Agent['connection']> = new Set(['connected', 'connected-edited', 'foreign', 'outdated']);

/** Agents whose files point at the gateway, whatever route they use. */
export function usesGateway(agent: Pick<Agent, 'connection'>): boolean {
  return USING_GATEWAY.has(agent.connection);
}

/** At most one banner: the first rule that applies. */
export function chooseAccountBanner(overview: Pick<Overview, 'account' | 'agents'>): AccountBanner | null {
  const { account, agents } = overview;
  if (account === null) {
    // Signed out matters only to agents that reach the gateway itself rather than a custom route.
    const stranded = agents.some((agent) => usesGateway(agent) && agent.routeId === null);
    return stranded ? { kind: 'signed-out', params: {} } : null;
  }
  if (account.check === 'rejected') return { kind: 'rejected', params: { count: agents.filter(usesGateway).length } };
  if (account.check === 'unverified') return { kind: 'offline', params: {} };
  if (account.daysLeft !== null && account.daysLeft <= EXPIRING_WITHIN_DAYS) {
    return { kind: 'expiring', params: { days: Math.max(0, account.daysLeft) } };
  }
  const usable = usableBalance(account);
  if (usable !== null && usable < LOW_BALANCE_BELOW) return { kind: 'low-balance', params: { amount: formatMoney(usable) } };
  return null;
}

/** The banner's three texts, by key. */
export function bannerKeys(kind: BannerKind): { title: string; body: string; action: string } {
  return { title: `banner.${kind}.title`, body: `banner.${kind}.body`, action: `banner.${kind}.action` };
}
