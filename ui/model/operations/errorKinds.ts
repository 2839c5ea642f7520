// Recognising the error classes of the tool client by name, so records from any realm compare alike.
import { ERROR_CODES } from '../records';

export function errorName(error: unknown): string | null {
  if (typeof error !== 'object' || error === null) return null;
  const name = (error as { name?: unknown }).name;
  return typeof name === 'string' ? name : null;
}

/** True for a QorError, optionally only with the given code. */
export function isQorError(error: unknown, code?: string): boolean {
  return errorName(error) === 'QorError' && (code === undefined || (error as { code?: unknown }).code === code);
}

/** The install needs the Node.js runtime: the page asks for it instead of showing a failure. */
export function isNodeError(error: unknown): boolean {
  return isQorError(error, ERROR_CODES.installNoNpm);
}

/** Failures after which a download can continue where it stopped. */
export function isResumableInstallError(error: unknown): boolean {
  return errorName(error) === 'InstallTimedOut' || isQorError(error, ERROR_CODES.installDownloadFailed);
}
