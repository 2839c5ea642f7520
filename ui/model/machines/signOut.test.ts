import { expectIllegal } from './illegal.testing';
import { SIGN_OUT_CLOSED, signOutTransition, stepStatus, type SignOutEvent, type SignOutState, type SignOutStep } from './signOut';

const steps: SignOutStep[] = [{ type: 'disconnect', agent: 'codex', name: 'Codex' }, { type: 'logout' }];
const boom = new Error('disconnect failed');
const running = (kind: 'logout' | 'cleanup', current: number): SignOutState => ({ state: 'running', kind, steps, current });
const failed: SignOutState = { state: 'failed', kind: 'cleanup', steps, current: 1, error: boom };

describe('sign-out machine', () => {
  const legal: { name: string; from: SignOutState; event: SignOutEvent; to: SignOutState }[] = [
    { name: 'open', from: SIGN_OUT_CLOSED, event: { type: 'open', kind: 'cleanup' }, to: { state: 'confirming', kind: 'cleanup' } },
    { name: 'close a confirmation', from: { state: 'confirming', kind: 'logout' }, event: { type: 'close' }, to: SIGN_OUT_CLOSED },
    { name: 'start', from: { state: 'confirming', kind: 'logout' }, event: { type: 'start', steps }, to: running('logout', 0) },
    { name: 'advance', from: running('cleanup', 0), event: { type: 'advanced' }, to: running('cleanup', 1) },
    { name: 'last step of a cleanup', from: running('cleanup', 1), event: { type: 'advanced' }, to: { state: 'done', kind: 'cleanup' } },
    { name: 'last step of a logout', from: running('logout', 1), event: { type: 'advanced' }, to: SIGN_OUT_CLOSED },
    { name: 'a step fails', from: running('cleanup', 1), event: { type: 'failed', error: boom }, to: failed },
    { name: 'retry after a failure', from: failed, event: { type: 'start', steps: [{ type: 'logout' }] }, to: { state: 'running', kind: 'cleanup', steps: [{ type: 'logout' }], current: 0 } },
    { name: 'close after a failure', from: failed, event: { type: 'close' }, to: SIGN_OUT_CLOSED },
    { name: 'close when done', from: { state: 'done', kind: 'cleanup' }, event: { type: 'close' }, to: SIGN_OUT_CLOSED },
  ];

  it.each(legal)('$name', ({ from, event, to }) => {
    expect(signOutTransition(from, event)).toEqual(to);
  });

  const illegal: { from: SignOutState; event: SignOutEvent }[] = [
    { from: { state: 'confirming', kind: 'logout' }, event: { type: 'start', steps: [] } },
    { from: SIGN_OUT_CLOSED, event: { type: 'close' } },
    { from: SIGN_OUT_CLOSED, event: { type: 'start', steps } },
    { from: { state: 'confirming', kind: 'logout' }, event: { type: 'open', kind: 'cleanup' } },
    { from: running('logout', 0), event: { type: 'close' } },
    { from: { state: 'done', kind: 'cleanup' }, event: { type: 'advanced' } },
    { from: failed, event: { type: 'advanced' } },
  ];

  it.each(illegal)('$from.state + $event.type is illegal', ({ from, event }) => {
    expectIllegal(() => signOutTransition(from, event), 'sign-out', from.state, event.type);
  });

  it.each<[SignOutState, string[]]>([
    [{ state: 'running', kind: 'cleanup', steps: [...steps, { type: 'logout' }], current: 1 }, ['done', 'current', 'pending']],
    [{ state: 'failed', kind: 'cleanup', steps: [...steps, { type: 'logout' }], current: 1, error: boom }, ['done', 'failed', 'pending']],
  ])('step statuses in %#', (state, expected) => {
    expect([0, 1, 2].map((index) => stepStatus(state, index))).toEqual(expected);
  });
});
