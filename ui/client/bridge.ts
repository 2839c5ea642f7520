// The seam to the host: the object the host installs as `window.__QOR_BRIDGE__` before any page script
// runs. It is looked up on every use, so tests can install and remove a fake at will.
import names from '../../shared/names.json';

export interface ListenOptions {
  /** Receive only events addressed to this window label. */
  target?: string;
}

export type Platform = 'macos' | 'windows' | 'linux';

export interface QorBridge {
  readonly label: string;
  /** Told by the host before any page script runs. */
  readonly platform: Platform;
  readonly ready: Promise<void>;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void, options?: ListenOptions): Promise<() => void>;
}

declare global {
  interface Window {
    __QOR_BRIDGE__?: QorBridge;
  }
}

export const NO_BRIDGE = 'the host bridge is not available';

function current(): QorBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__QOR_BRIDGE__;
}

/** The label of this page's window; a page without a host counts as the main window. */
export function windowLabel(): string {
  return current()?.label ?? names.windows.main;
}

const PLATFORMS: readonly Platform[] = ['macos', 'windows', 'linux'];

/** A platform the host may name; anything else is not one. */
export function isPlatform(value: unknown): value is Platform {
  return typeof value === 'string' && (PLATFORMS as readonly string[]).includes(value);
}

/**
 * The platform the host told this page. Without a host (a page opened on its own) there is nobody to
 * ask, and the description's own platform stands in; the user agent is never consulted.
 */
export function hostPlatform(): Platform {
  const told = current()?.platform;
  return isPlatform(told) ? told : 'macos';
}

export function hasBridge(): boolean {
  return current() !== undefined;
}

/** Calls a host command or facility; rejects with the host's error value (a string for host commands). */
export async function invoke(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const bridge = current();
  // Rejecting with text keeps the contract of host commands, whose error values are texts.
  if (!bridge) throw NO_BRIDGE;
  await bridge.ready;
  return bridge.invoke(command, args);
}

/** Subscribes to a host event; resolves with the function that ends the subscription. */
export async function listen(
  event: string,
  handler: (payload: unknown) => void,
  options?: ListenOptions,
): Promise<() => void> {
  const bridge = current();
  if (!bridge) throw NO_BRIDGE;
  await bridge.ready;
  return bridge.listen(event, handler, options);
}
