// The two programming errors of the state machines: an event that the current state does not accept.
// The refused event leaves the state as it was; the error reaches whoever dispatched it.

export class IllegalTransition extends Error {
  override readonly name = 'IllegalTransition';
  readonly state: string;
  readonly event: string;

  constructor(state: string, event: string) {
    super(`illegal transition: ${state} + ${event}`);
    this.state = state;
    this.event = event;
  }
}

export class IllegalMachineTransition extends Error {
  override readonly name = 'IllegalMachineTransition';
  readonly machine: string;
  readonly from: string;
  readonly event: string;

  constructor(machine: string, from: string, event: string) {
    super(`illegal ${machine} transition: ${from} + ${event}`);
    this.machine = machine;
    this.from = from;
    this.event = event;
  }
}
