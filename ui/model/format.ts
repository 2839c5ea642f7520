// Formats for money, times, paths, durations and rates shared by every page.
import type { Message, Platform } from './catalog';

// Money is always US dollars in the en-US form, whatever the interface language. Written out here
// rather than through Intl: a currency formatter makes the page's process read in about 5 MB of the
// engine's locale data, only for a dollar sign and commas. Intl stays for what this does not cover.
const intlDollars: Partial<Record<0 | 2, Intl.NumberFormat>> = {};

function intlFormat(amount: number, digits: 0 | 2): string {
  const format = (intlDollars[digits] ??= new Intl.NumberFormat('en-US', { style: 'currency', currency: 'USD', minimumFractionDigits: digits, maximumFractionDigits: digits }));
  return format.format(amount);
}

/** Adds one to a string of decimal digits. */
function incremented(digits: string): string {
  let at = digits.length - 1;
  while (at >= 0 && digits[at] === '9') at -= 1;
  if (at < 0) return `1${'0'.repeat(digits.length)}`;
  return digits.slice(0, at) + String(Number(digits[at]) + 1) + '0'.repeat(digits.length - at - 1);
}

/**
 * `amount` in dollars with `digits` decimals, as Intl's en-US currency form writes it: rounded half
 * away from zero on the shortest decimal form of the number (so 1.005 gives $1.01), grouped by
 * thousands, the minus before the sign (also for negative zero).
 */
export function formatDollars(amount: number, digits: 0 | 2): string {
  const text = String(Math.abs(amount));
  // Non-finite amounts and exponent forms (below 1e-6 or from 1e21) are Intl's.
  if (!Number.isFinite(amount) || text.includes('e')) return intlFormat(amount, digits);
  const point = text.indexOf('.');
  const whole = point < 0 ? text : text.slice(0, point);
  const fraction = point < 0 ? '' : text.slice(point + 1);
  let kept = whole + fraction.slice(0, digits).padEnd(digits, '0');
  if (fraction.length > digits && fraction.charCodeAt(digits) >= 53) kept = incremented(kept);
  const integer = kept.slice(0, kept.length - digits);
  const decimals = kept.slice(kept.length - digits);
  const grouped = integer.replace(/\B(?=(\d{3})+$)/g, ',');
  const sign = amount < 0 || Object.is(amount, -0) ? '-' : '';
  return `${sign}$${grouped}${digits > 0 ? `.${decimals}` : ''}`;
}

export function formatMoney(amount: number): string {
  return formatDollars(amount, 2);
}

/** Rounded down first, so the rail never shows more than is there. */
export function formatWholeDollars(amount: number): string {
  // `|| 0` keeps a negative zero from printing as "-$0".
  return formatDollars(Math.floor(amount) || 0, 0);
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/** How long ago `then` was at `now` (both in milliseconds), as a message. */
export function relativeTime(then: number, now: number): Message {
  const difference = now - then;
  if (difference < MINUTE) return { key: 'time.justNow' };
  if (difference < HOUR) return { key: 'time.minutes', params: { count: Math.floor(difference / MINUTE) } };
  if (difference < DAY) return { key: 'time.hours', params: { count: Math.floor(difference / HOUR) } };
  if (difference < 2 * DAY) return { key: 'time.yesterday' };
  return { key: 'time.days', params: { count: Math.floor(difference / DAY) } };
}

/** The last non-empty piece between slashes or backslashes; the whole path when there is none. */
export function lastSegment(path: string): string {
  // A scan rather than a split: folder names are taken for every folder of a long sessions list.
  const separator = (at: number) => {
    const code = path.charCodeAt(at);
    return code === 47 || code === 92;
  };
  let end = path.length;
  while (end > 0 && separator(end - 1)) end -= 1;
  let start = end;
  while (start > 0 && !separator(start - 1)) start -= 1;
  return start === end ? path : path.slice(start, end);
}

/** The text after the last slash or backslash. */
export function fileName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

const POSIX_HOME = /^\/(?:Users|home)\/[^/]+(?=\/|$)/;
const WINDOWS_HOME = /^[A-Za-z]:\\Users\\[^\\]+(?=\\|$)/;

/** For display only: the user's home folder becomes `~`. */
export function shortenHome(path: string): string {
  if (POSIX_HOME.test(path)) return path.replace(POSIX_HOME, '~');
  return path.replace(WINDOWS_HOME, '~');
}

export function formatDuration(milliseconds: number): string {
  const whole = Math.round(milliseconds);
  return whole < 1000 ? `${whole} ms` : `${(whole / 1000).toFixed(1)} s`;
}

export function formatRate(tokensPerSecond: number): string {
  const figure = tokensPerSecond < 10 ? tokensPerSecond.toFixed(1) : String(Math.round(tokensPerSecond));
  return `${figure} tok/s`;
}

/** At most `maximum` characters, the last of them an ellipsis when cut. Counts code points, so no emoji is split. */
export function truncate(text: string, maximum = 64): string {
  const characters = Array.from(text);
  if (characters.length <= maximum) return text;
  if (maximum <= 0) return '';
  return `${characters.slice(0, maximum - 1).join('')}…`;
}

/** The installed tool under a home folder; with `~` as home it is the display form. */
export function toolPath(home: string, on: Platform): string {
  const base = home.replace(/[\\/]+$/, '');
  return on === 'windows' ? `${base}\\.qor\\app\\qor.exe` : `${base}/.qor/app/qor`;
}
