import { expectIllegal } from './illegal.testing';
import { LOGIN_IDLE, loginTransition, type LoginEvent, type LoginState } from './login';

const boom = new Error('denied');
const waiting = (attempt: number, url: string | null = null): LoginState => ({ state: 'waiting-browser', attempt, url });
const failed: LoginState = { state: 'error', source: 'key', error: boom };

describe('login machine', () => {
  const legal: { name: string; from: LoginState; event: LoginEvent; to: LoginState }[] = [
    { name: 'browser from idle', from: LOGIN_IDLE, event: { type: 'browser-started', attempt: 1 }, to: waiting(1) },
    { name: 'browser after an error', from: failed, event: { type: 'browser-started', attempt: 2 }, to: waiting(2) },
    { name: 'key from idle', from: LOGIN_IDLE, event: { type: 'key-submitted' }, to: { state: 'submitting-key' } },
    { name: 'key after an error', from: failed, event: { type: 'key-submitted' }, to: { state: 'submitting-key' } },
    { name: 'url of this attempt', from: waiting(3), event: { type: 'browser-url', attempt: 3, url: 'https://x' }, to: waiting(3, 'https://x') },
    { name: 'browser succeeded', from: waiting(3), event: { type: 'browser-succeeded', attempt: 3 }, to: LOGIN_IDLE },
    {
      name: 'browser failed',
      from: waiting(3),
      event: { type: 'browser-failed', attempt: 3, error: boom },
      to: { state: 'error', source: 'browser', error: boom },
    },
    { name: 'browser left', from: waiting(3), event: { type: 'browser-left' }, to: LOGIN_IDLE },
    { name: 'key succeeded', from: { state: 'submitting-key' }, event: { type: 'key-succeeded' }, to: LOGIN_IDLE },
    { name: 'key failed', from: { state: 'submitting-key' }, event: { type: 'key-failed', error: boom }, to: failed },
  ];

  it.each(legal)('$name', ({ from, event, to }) => {
    expect(loginTransition(from, event)).toEqual(to);
  });

  const ignored: { name: string; from: LoginState; event: LoginEvent }[] = [
    { name: 'url of an older attempt', from: waiting(4), event: { type: 'browser-url', attempt: 3, url: 'https://old' } },
    { name: 'success of an older attempt', from: waiting(4), event: { type: 'browser-succeeded', attempt: 3 } },
    { name: 'failure of an older attempt', from: waiting(4), event: { type: 'browser-failed', attempt: 3, error: boom } },
    { name: 'url while idle', from: LOGIN_IDLE, event: { type: 'browser-url', attempt: 1, url: 'https://x' } },
    { name: 'browser success while a key is checked', from: { state: 'submitting-key' }, event: { type: 'browser-succeeded', attempt: 1 } },
  ];

  it.each(ignored)('ignores $name', ({ from, event }) => {
    expect(loginTransition(from, event)).toBe(from);
  });

  const illegal: { from: LoginState; event: LoginEvent }[] = [
    { from: waiting(1), event: { type: 'browser-started', attempt: 2 } },
    { from: waiting(1), event: { type: 'key-submitted' } },
    { from: { state: 'submitting-key' }, event: { type: 'browser-started', attempt: 2 } },
    { from: LOGIN_IDLE, event: { type: 'browser-left' } },
    { from: LOGIN_IDLE, event: { type: 'key-succeeded' } },
    { from: waiting(1), event: { type: 'key-failed', error: boom } },
  ];

  it.each(illegal)('$from.state + $event.type is illegal', ({ from, event }) => {
    expectIllegal(() => loginTransition(from, event), 'login', from.state, event.type);
  });
});
