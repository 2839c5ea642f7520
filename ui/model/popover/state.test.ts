import { POPOVER_IDLE, type PopoverState } from '../machines/popover';
import { INITIAL_POPOVER_VIEW, popoverViewTransition, type PopoverViewEvent, type PopoverViewState } from './state';

const failed: PopoverState = { state: 'failed', row: 'agent:codex', name: 'Codex', error: new Error('no') };
const running: PopoverState = { state: 'running', row: 'agent:codex' };
const at = (fields: Partial<PopoverViewState>): PopoverViewState => ({ ...INITIAL_POPOVER_VIEW, ...fields });

describe('popover view state', () => {
  it.each<{ name: string; from: PopoverViewState; event: PopoverViewEvent; to: PopoverViewState }>([
    { name: 'toggling opens a row', from: at({}), event: { type: 'toggled', row: 'agent:a' }, to: at({ expanded: 'agent:a' }) },
    { name: 'toggling the open row closes it', from: at({ expanded: 'agent:a' }), event: { type: 'toggled', row: 'agent:a' }, to: at({}) },
    { name: 'toggling another row moves the expansion', from: at({ expanded: 'agent:a' }), event: { type: 'toggled', row: 'agent:b' }, to: at({ expanded: 'agent:b' }) },
    { name: 'collapsing closes any', from: at({ expanded: 'agent:a' }), event: { type: 'collapsed' }, to: at({}) },
    { name: 'showing dismisses a failure and collapses', from: at({ step: failed, expanded: 'agent:a', showings: 2 }), event: { type: 'shown' }, to: at({ step: POPOVER_IDLE, showings: 3 }) },
    { name: 'showing keeps a running activation', from: at({ step: running }), event: { type: 'shown' }, to: at({ step: running, showings: 1 }) },
    { name: 'a step event goes through the step machine', from: at({ step: running }), event: { type: 'step', event: { type: 'succeeded' } }, to: at({}) },
  ])('$name', ({ from, event, to }) => {
    expect(popoverViewTransition(from, event)).toEqual(to);
  });

  it('hands back the same state when nothing changes', () => {
    const state = at({});
    expect(popoverViewTransition(state, { type: 'collapsed' })).toBe(state);
    expect(popoverViewTransition(state, { type: 'step', event: { type: 'dismissed' } })).toBe(state);
  });

  it('refuses a step event outside the machine', () => {
    expect(() => popoverViewTransition(at({ step: running }), { type: 'step', event: { type: 'started', row: 'agent:b' } })).toThrow();
  });
});
