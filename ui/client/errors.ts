// The only errors the tool client raises. Each sets `name` to its class name, so callers can tell
// them apart even across bundles, and builds its message exactly as the rest of the interface expects.

/** Why a host tool command produced no usable answer. */
export type ShellFailure =
  | { kind: 'unavailable' | 'rejected' | 'spawn'; detail: string }
  | { kind: 'timeout' | 'stalled'; seconds: number }
  | { kind: 'overflow'; bytes: number }
  | { kind: 'exit'; code: number | null; stderr: string }
  | { kind: 'unknown'; detail: string };

export type EnvelopeErrorReason = 'json' | 'shape' | 'version';

export class EnvelopeError extends Error {
  override readonly name = 'EnvelopeError';
  constructor(
    readonly reason: EnvelopeErrorReason,
    message: string,
  ) {
    super(message);
  }
}

/** The tool answered with an error envelope. */
export class QorError extends Error {
  override readonly name = 'QorError';
  readonly code: string;
  readonly hint: string | undefined;
  constructor(error: { code: string; message: string; hint?: string | undefined }) {
    super(error.message);
    this.code = error.code;
    this.hint = error.hint;
  }
}

export class ShellError extends Error {
  override readonly name = 'ShellError';
  constructor(readonly failure: ShellFailure) {
    super(
      failure.kind === 'exit'
        ? `qor exited with ${String(failure.code)}: ${failure.stderr.trim()}`
        : `qor shell failure: ${failure.kind}`,
    );
  }
}

/** The tool or the host answered in a form this interface does not speak. */
export class ProtocolMismatch extends Error {
  override readonly name = 'ProtocolMismatch';
  constructor(readonly detail: string) {
    super(`unexpected qor output: ${detail}`);
  }
}

export class InstallFailed extends Error {
  override readonly name = 'InstallFailed';
  constructor(readonly exitCode: number | null) {
    super(`install exited with ${String(exitCode)}`);
  }
}

export class UninstallFailed extends Error {
  override readonly name = 'UninstallFailed';
  readonly disconnected: boolean;
  readonly command: string | null;
  readonly output: readonly string[];
  constructor(
    readonly exitCode: number | null,
    options: { disconnected?: boolean; command?: string | null; output?: readonly string[] } = {},
  ) {
    super(`uninstall exited with ${String(exitCode)}`);
    this.disconnected = options.disconnected ?? false;
    this.command = options.command ?? null;
    this.output = options.output ?? [];
  }
}

export class InstallTimedOut extends Error {
  override readonly name = 'InstallTimedOut';
  constructor(
    readonly reason: 'timeout' | 'stalled',
    readonly seconds: number,
  ) {
    super(`install was stopped (${reason}) after ${seconds} seconds`);
  }
}
