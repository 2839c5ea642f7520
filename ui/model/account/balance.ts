// What the account may still spend, and how each place writes it.
import type { Account } from '../records';
import { formatMoney } from '../format';
import type { Message } from '../catalog';

/** The smaller of the balance and (unless unlimited) what the key may still spend; null when neither is known. */
export function usableBalance(account: Account): number | null {
  const amounts = [account.balance, account.unlimited === true ? null : account.keyAvailable].filter(
    (amount): amount is number => typeof amount === 'number' && Number.isFinite(amount),
  );
  return amounts.length === 0 ? null : Math.min(...amounts);
}

/** The popover's figure: cents, or an em dash when unknown. */
export function popoverBalance(account: Account | null): string {
  const usable = account ? usableBalance(account) : null;
  return usable === null ? '—' : formatMoney(usable);
}

export interface UsageFigures {
  /** The account's balance, or null for the "unknown" text. */
  readonly balance: string | null;
  /** What the current key has spent, when known. */
  readonly keySpend: Message | null;
}

export function usageFigures(account: Account): UsageFigures {
  const balance = typeof account.balance === 'number' && Number.isFinite(account.balance) ? formatMoney(account.balance) : null;
  const used = account.keyUsed;
  const keySpend = typeof used === 'number' && Number.isFinite(used) ? { key: 'usage.keySpend', params: { amount: formatMoney(used) } } : null;
  return { balance, keySpend };
}
