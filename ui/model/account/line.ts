// The account's line in the settings and the sign-in page's lead.
import type { Account } from '../records';
import type { Message } from '../catalog';

export interface AccountLine {
  /** The key's own name, or null for the "unnamed" text. */
  readonly name: string | null;
  readonly detail: Message;
  /** Only a key saved by the tool can be signed out here; an environment key is the shell's business. */
  readonly canSignOut: boolean;
}

const pad = (value: number, width: number) => String(value).padStart(width, '0');

/** A count of seconds since 1970 as the local calendar date, year-month-day. */
export function localDate(seconds: number): string {
  const date = new Date(seconds * 1000);
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1, 2)}-${pad(date.getDate(), 2)}`;
}

export function accountLine(account: Account): AccountLine {
  const name = account.keyName ? account.keyName : null;
  const key = account.keyPreview;
  let detail: Message;
  if (account.source === 'env') detail = { key: 'settings.account.env', params: { key } };
  else if (account.expiresAt === null || !Number.isFinite(account.expiresAt)) detail = { key: 'settings.account.forever', params: { key } };
  else detail = { key: 'settings.account.expires', params: { key, date: localDate(account.expiresAt) } };
  return { name, detail, canSignOut: account.source === 'file' };
}

/** The lead of the sign-in page: a first sign-in, or a renewal naming the key in use. */
export function loginLead(account: Account | null): Message {
  if (account === null) return { key: 'login.lead' };
  return { key: 'login.renew.lead', params: { key: account.keyName || account.keyPreview } };
}
