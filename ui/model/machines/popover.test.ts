import { expectIllegal } from './illegal.testing';
import { POPOVER_IDLE, popoverTransition, type PopoverEvent, type PopoverState } from './popover';

const boom = new Error('open failed');
const running: PopoverState = { state: 'running', row: 'codex' };
const failed: PopoverState = { state: 'failed', row: 'codex', name: 'Codex', error: boom };

describe('popover machine', () => {
  it.each<{ from: PopoverState; event: PopoverEvent; to: PopoverState }>([
    { from: POPOVER_IDLE, event: { type: 'started', row: 'codex' }, to: running },
    { from: failed, event: { type: 'started', row: 'kilo' }, to: { state: 'running', row: 'kilo' } },
    { from: running, event: { type: 'succeeded' }, to: POPOVER_IDLE },
    { from: running, event: { type: 'failed', name: 'Codex', error: boom }, to: failed },
    { from: failed, event: { type: 'dismissed' }, to: POPOVER_IDLE },
  ])('$from.state + $event.type -> $to.state', ({ from, event, to }) => {
    expect(popoverTransition(from, event)).toEqual(to);
  });

  it.each([POPOVER_IDLE, running])('ignores dismissed in $state', (from) => {
    expect(popoverTransition(from, { type: 'dismissed' })).toBe(from);
  });

  it.each<{ from: PopoverState; event: PopoverEvent }>([
    { from: running, event: { type: 'started', row: 'kilo' } },
    { from: POPOVER_IDLE, event: { type: 'succeeded' } },
    { from: failed, event: { type: 'failed', name: 'Codex', error: boom } },
  ])('$from.state + $event.type is illegal', ({ from, event }) => {
    expectIllegal(() => popoverTransition(from, event), 'popover', from.state, event.type);
  });
});
