import { expectIllegal } from './illegal.testing';
import { EMPTY_SELECTION, selectionTransition, type SelectionEvent, type SelectionFailure, type SelectionState } from './selection';

const fail = (id: string): SelectionFailure => ({ id, title: null, reason: 'active' });
const idle = (ids: string[], failures: SelectionFailure[] = []): SelectionState => ({ state: 'idle', ids, failures });

describe('selection machine', () => {
  const legal: { name: string; from: SelectionState; event: SelectionEvent; to: SelectionState }[] = [
    { name: 'toggle adds at the end', from: idle(['a']), event: { type: 'toggled', id: 'b' }, to: idle(['a', 'b']) },
    { name: 'toggle removes', from: idle(['a', 'b']), event: { type: 'toggled', id: 'a' }, to: idle(['b']) },
    {
      name: 'toggle keeps failures',
      from: idle(['a'], [fail('a')]),
      event: { type: 'toggled', id: 'b' },
      to: idle(['a', 'b'], [fail('a')]),
    },
    {
      name: 'toggling the last id off drops the failures',
      from: idle(['a'], [fail('a')]),
      event: { type: 'toggled', id: 'a' },
      to: EMPTY_SELECTION,
    },
    {
      name: 'pick on moves the given ids to the end',
      from: idle(['a', 'b', 'c']),
      event: { type: 'picked', ids: ['b', 'd'], on: true },
      to: idle(['a', 'c', 'b', 'd']),
    },
    { name: 'pick off removes', from: idle(['a', 'b', 'c']), event: { type: 'picked', ids: ['a', 'c'], on: false }, to: idle(['b']) },
    { name: 'cleared', from: idle(['a'], [fail('a')]), event: { type: 'cleared' }, to: EMPTY_SELECTION },
    { name: 'asked', from: idle(['a']), event: { type: 'asked', ids: ['a', 'b'] }, to: { state: 'confirming', ids: ['a', 'b'] } },
    { name: 'declined', from: { state: 'confirming', ids: ['a'] }, event: { type: 'declined' }, to: idle(['a']) },
    { name: 'confirmed', from: { state: 'confirming', ids: ['a'] }, event: { type: 'confirmed' }, to: { state: 'deleting', ids: ['a'] } },
    {
      name: 'settled keeps the failed ones selected',
      from: { state: 'deleting', ids: ['a', 'b'] },
      event: { type: 'settled', failures: [fail('b')] },
      to: idle(['b'], [fail('b')]),
    },
    { name: 'settled without failures empties', from: { state: 'deleting', ids: ['a'] }, event: { type: 'settled', failures: [] }, to: EMPTY_SELECTION },
    {
      name: 'listed drops vanished ids and their failures',
      from: idle(['a', 'b'], [fail('a'), fail('b')]),
      event: { type: 'listed', ids: ['b', 'z'] },
      to: idle(['b'], [fail('b')]),
    },
    { name: 'listed null empties', from: idle(['a']), event: { type: 'listed', ids: null }, to: EMPTY_SELECTION },
    {
      name: 'listed narrows a confirmation',
      from: { state: 'confirming', ids: ['a', 'b'] },
      event: { type: 'listed', ids: ['a'] },
      to: { state: 'confirming', ids: ['a'] },
    },
    { name: 'listed ends a confirmation with nothing left', from: { state: 'confirming', ids: ['a'] }, event: { type: 'listed', ids: [] }, to: EMPTY_SELECTION },
  ];

  it.each(legal)('$name', ({ from, event, to }) => {
    expect(selectionTransition(from, event)).toEqual(to);
  });

  const unchanged: { name: string; from: SelectionState; event: SelectionEvent }[] = [
    { name: 'listed while deleting', from: { state: 'deleting', ids: ['a'] }, event: { type: 'listed', ids: [] } },
    { name: 'listed with everything kept', from: idle(['a'], [fail('a')]), event: { type: 'listed', ids: ['a', 'b'] } },
    { name: 'listed keeps a confirmation', from: { state: 'confirming', ids: ['a'] }, event: { type: 'listed', ids: ['a'] } },
    { name: 'pick off of ids not selected', from: idle(['a']), event: { type: 'picked', ids: ['x'], on: false } },
    { name: 'cleared when empty', from: EMPTY_SELECTION, event: { type: 'cleared' } },
  ];

  it.each(unchanged)('$name returns the same state', ({ from, event }) => {
    expect(selectionTransition(from, event)).toBe(from);
  });

  const illegal: { from: SelectionState; event: SelectionEvent }[] = [
    { from: EMPTY_SELECTION, event: { type: 'asked', ids: [] } },
    { from: EMPTY_SELECTION, event: { type: 'confirmed' } },
    { from: EMPTY_SELECTION, event: { type: 'settled', failures: [] } },
    { from: { state: 'confirming', ids: ['a'] }, event: { type: 'toggled', id: 'b' } },
    { from: { state: 'confirming', ids: ['a'] }, event: { type: 'settled', failures: [] } },
    { from: { state: 'deleting', ids: ['a'] }, event: { type: 'cleared' } },
    { from: { state: 'deleting', ids: ['a'] }, event: { type: 'declined' } },
  ];

  it.each(illegal)('$from.state + $event.type is illegal', ({ from, event }) => {
    expectIllegal(() => selectionTransition(from, event), 'selection', from.state, event.type);
  });
});
