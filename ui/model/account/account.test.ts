import { describe, expect, it } from 'vitest';
import { accounts, agents, demoOverview, overviews } from '../../tests/fixtures';
import type { Account, Overview } from '../records';
import { accountLine, chooseAccountBanner, localDate, loginLead, popoverBalance, usableBalance, usageFigures } from '.';

const account = accounts.file;
const ok: Account = { ...account, check: 'ok', daysLeft: null };

describe('account banner', () => {
  const gatewayAgent = { ...agents.workbuddy, connection: 'connected' as const, routeId: null };
  const routedAgent = { ...agents.claudeCode, connection: 'connected' as const, routeId: 'corp-eu' };
  it.each<[string, Pick<Overview, 'account' | 'agents'>, string | null, Record<string, unknown> | undefined]>([
    ['signed out with only custom routes in use: none', { account: null, agents: [routedAgent, agents.qwen] }, null, undefined],
    ['signed out with an agent on the gateway', { account: null, agents: [routedAgent, gatewayAgent] }, 'signed-out', {}],
    ['signed out, the gateway agent only available: none', { account: null, agents: [{ ...gatewayAgent, connection: 'available' }] }, null, undefined],
    ['rejected beats expiring, counting agents that use the gateway', { account: { ...ok, check: 'rejected', daysLeft: 2 }, agents: [routedAgent, gatewayAgent, agents.kilo, agents.qwen] }, 'rejected', { count: 3 }],
    ['unverified beats expiring', { account: { ...ok, check: 'unverified', daysLeft: 1 }, agents: [] }, 'offline', {}],
    ['expiring in the past shows 0 days', { account: { ...ok, daysLeft: -3 }, agents: [] }, 'expiring', { days: 0 }],
    ['expiring at exactly 7 days', { account: { ...ok, daysLeft: 7 }, agents: [] }, 'expiring', { days: 7 }],
    ['8 days left and money: none', { account: { ...ok, daysLeft: 8 }, agents: [] }, null, undefined],
    ['expiring beats a low balance', { account: { ...ok, daysLeft: 3, balance: 0.1 }, agents: [] }, 'expiring', { days: 3 }],
  ])('%s', (_name, overview, kind, params) => {
    const banner = chooseAccountBanner(overview);
    expect(banner?.kind ?? null).toBe(kind);
    if (params) expect(banner?.params).toEqual(params);
  });

  it.each([
    [{ balance: 0.5, keyAvailable: 20, unlimited: false }, 0.5, '$0.50'],
    [{ balance: 30, keyAvailable: 0.2, unlimited: false }, 0.2, '$0.20'],
    [{ balance: 30, keyAvailable: 0.2, unlimited: true }, 30, null],
    [{ balance: null, keyAvailable: 0.99 }, 0.99, '$0.99'],
    [{ balance: 1, keyAvailable: null }, 1, null],
    [{ balance: null, keyAvailable: null }, null, null],
  ])('usable balance and low-balance banner of %j', (money, usable, amount) => {
    const current = { ...ok, ...money };
    expect(usableBalance(current)).toBe(usable);
    const banner = chooseAccountBanner({ account: current, agents: [] });
    expect(banner === null ? null : [banner.kind, banner.params['amount']]).toEqual(amount === null ? null : ['low-balance', amount]);
  });
});

describe('balance displays', () => {
  it('writes the popover figure in cents, or a dash when unknown', () => {
    expect(popoverBalance(account)).toBe('$12.25');
    expect(popoverBalance({ ...account, balance: null, keyAvailable: null })).toBe('—');
    expect(popoverBalance(null)).toBe('—');
  });

  it('shows the balance itself on the usage page, not the usable amount, and the key spend only when known', () => {
    expect(usageFigures(account)).toEqual({ balance: '$42.50', keySpend: { key: 'usage.keySpend', params: { amount: '$7.75' } } });
    expect(usageFigures(accounts.rejected)).toEqual({ balance: null, keySpend: null });
  });
});

describe('account line', () => {
  const expiry = new Date(2031, 0, 5, 23, 30).getTime() / 1000;
  it.each<[string, Account, string | null, string, Record<string, unknown>, boolean]>([
    ['saved key with an expiry', { ...account, expiresAt: expiry }, 'laptop', 'settings.account.expires', { key: 'qk-…9f3a', date: '2031-01-05' }, true],
    ['saved key that never expires, unnamed', { ...account, keyName: null, expiresAt: null }, null, 'settings.account.forever', { key: 'qk-…9f3a' }, true],
    ['key from the environment', accounts.envUnlimited, null, 'settings.account.env', { key: 'qk-…e01b' }, false],
    ['another source cannot sign out', accounts.unverified, null, 'settings.account.expires', { key: 'qk-…7c2d', date: localDate(1_750_000_000) }, false],
  ])('%s', (_name, current, name, key, params, canSignOut) => {
    expect(accountLine(current)).toEqual({ name, detail: { key, params }, canSignOut });
  });

  it('writes the local date with padded month and day', () => {
    expect(localDate(new Date(987, 8, 9, 0, 0, 1).getTime() / 1000)).toBe('0987-09-09');
  });

  it('leads the sign-in page with a first sign-in or a renewal naming the key', () => {
    expect(loginLead(null)).toEqual({ key: 'login.lead' });
    expect(loginLead(account)).toEqual({ key: 'login.renew.lead', params: { key: 'laptop' } });
    expect(loginLead(accounts.envUnlimited)).toEqual({ key: 'login.renew.lead', params: { key: 'qk-…e01b' } });
  });
});

describe('demo world', () => {
  it('shows no banner for the demo account and signed-out for the demo agents without an account', () => {
    expect(chooseAccountBanner(demoOverview)).toBeNull();
    expect(chooseAccountBanner(overviews.signedOut)?.kind).toBe('signed-out');
  });
});
