// Test helper: asserts that a transition raises IllegalMachineTransition naming machine, state and event.
import { expect } from 'vitest';
import { IllegalMachineTransition } from './errors';

export function expectIllegal(run: () => unknown, machine: string, from: string, event: string): void {
  let raised: unknown;
  try {
    run();
  } catch (caught) {
    raised = caught;
  }
  expect(raised).toBeInstanceOf(IllegalMachineTransition);
  expect(raised).toMatchObject({
    name: 'IllegalMachineTransition',
    machine,
    from,
    event,
    message: `illegal ${machine} transition: ${from} + ${event}`,
  });
}
