// The account banner above the main window's page, and the usable balance the rail shows.
import type { Account, Agent, Overview } from '../../gen/records';
import { formatMoney } from '../../model/format';

export type BannerKind = 'signed-out' | 'rejected' | 'offline' | 'expiring' | 'low-balance';

export interface AccountBanner {
  readonly kind: BannerKind;
  readonly params: Readonly<Record<string, string | number>>;
}

const USING_GATEWAY = new Set<Agent['connection']>(['connected', 'connected-edited', 'foreign', 'outdated']);

/** The smaller of the balance and (unless unlimited) what the key may still spend; null when neither is known. */
export function usableBalance(account: Account): number | null {
  const amounts = [account.balance, account.unlimited === true ? null : account.keyAvailable].filter(
    (amount): amount is number => typeof amount === 'number',
  );
  return amounts.length === 0 ? null : Math.min(...amounts);
}

/** At most one banner: the first rule that applies. */
export function chooseAccountBanner(overview: Pick<Overview, 'account' | 'agents'>): AccountBanner | null {
  const { account, agents } = overview;
  if (account === null) {
    const stranded = agents.some((agent) => USING_GATEWAY.has(agent.connection) && agent.routeId === null);
    return stranded ? { kind: 'signed-out', params: {} } : null;
  }
  if (account.check === 'rejected') {
    return { kind: 'rejected', params: { count: agents.filter((agent) => USING_GATEWAY.has(agent.connection)).length } };
  }
  if (account.check === 'unverified') return { kind: 'offline', params: {} };
  if (account.daysLeft !== null && account.daysLeft <= 7) return { kind: 'expiring', params: { days: Math.max(0, account.daysLeft) } };
  const usable = usableBalance(account);
  if (usable !== null && usable < 1) return { kind: 'low-balance', params: { amount: formatMoney(usable) } };
  return null;
}
