import { IllegalTransition, operationTransition, type OperationEvent, type OperationState } from './operation';

const error = new Error('tool failed');
const states: Record<string, OperationState> = {
  idle: { state: 'idle' },
  connecting: { state: 'connecting' },
  disconnecting: { state: 'disconnecting' },
  installing: { state: 'installing' },
  uninstalling: { state: 'uninstalling' },
  failed: { state: 'failed', error, from: 'installing' },
};
const events: OperationEvent[] = ['connect', 'disconnect', 'install', 'uninstall', 'succeeded', 'failed', 'dismiss'];

// Expected result per state and event; null is illegal.
const table: Record<string, (string | null)[]> = {
  idle: ['connecting', 'disconnecting', 'installing', 'uninstalling', null, null, null],
  connecting: [null, null, null, null, 'idle', 'failed', null],
  disconnecting: [null, null, null, null, 'idle', 'failed', null],
  installing: [null, null, null, null, 'idle', 'failed', null],
  uninstalling: [null, null, null, null, 'idle', 'failed', null],
  failed: [null, null, null, null, null, null, 'idle'],
};

const cases = Object.entries(table).flatMap(([from, results]) =>
  events.map((event, index) => ({ from, event, expected: results[index] ?? null })),
);

describe('operation machine', () => {
  it.each(cases)('$from + $event -> $expected', ({ from, event, expected }) => {
    const current = states[from]!;
    if (expected === null) {
      let raised: unknown;
      try {
        operationTransition(current, event, error);
      } catch (caught) {
        raised = caught;
      }
      expect(raised).toBeInstanceOf(IllegalTransition);
      expect(raised).toMatchObject({ name: 'IllegalTransition', state: from, event, message: `illegal transition: ${from} + ${event}` });
      return;
    }
    expect(operationTransition(current, event, error).state).toBe(expected);
  });

  it('keeps the error and the busy state that failed', () => {
    expect(operationTransition({ state: 'disconnecting' }, 'failed', error)).toEqual({ state: 'failed', error, from: 'disconnecting' });
  });
});
