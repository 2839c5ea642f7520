// One install log per agent, built from the progress events of install, prepare and uninstall runs.
import type { InstallEvent, InstallStage } from '../../gen/records';
import type { Message } from '../../model/catalog';

export const MAX_LINES = 400;
/** A shown output line is cut to this many characters: a tool may print lines of any length. */
export const MAX_LINE_LENGTH = 2000;
export const SAMPLE_WINDOW_MS = 10_000;
const RATE_WINDOW_MS = 5000;
const RATE_MIN_SPAN_MS = 2000;
const MIB = 1_048_576;

export interface Sample {
  readonly at: number;
  readonly received: number;
}

export interface InstallLog {
  readonly command: string | null;
  readonly lines: readonly string[];
  readonly finished: { readonly ok: boolean; readonly exitCode: number | null } | null;
  readonly stage: InstallStage | null;
  readonly samples: readonly Sample[];
  readonly total: number | null;
  readonly floor: number | null;
  readonly track: string;
}

/** `began` is the operations' own mark before the first attempt of a run. */
export type LogEvent = InstallEvent | { readonly type: 'began' };

export type InstallLogs = ReadonlyMap<string, InstallLog>;

export function freshLog(track: string): InstallLog {
  return { command: null, lines: [], finished: null, stage: null, samples: [], total: null, floor: null, track };
}

/** Bytes on disk as far as the log knows: the newest sample's, else the floor. */
export function receivedSoFar(log: InstallLog): number | null {
  const newest = log.samples[log.samples.length - 1];
  return newest ? newest.received : log.floor;
}

/** Not finished and holding a sample or a floor: an interrupted download can be resumed. */
export function isActive(log: InstallLog | null | undefined): boolean {
  return Boolean(log && log.finished === null && (log.samples.length > 0 || log.floor !== null));
}

function startRun(previous: InstallLog | undefined, track: string): InstallLog {
  const fresh = freshLog(track);
  if (!previous || previous.track !== track || previous.finished !== null) return fresh;
  // The same run again: a resumed download starts from what is already on disk.
  const amount = receivedSoFar(previous);
  if (amount === null || previous.total === null) return fresh;
  return { ...fresh, stage: 'download', total: previous.total, floor: amount };
}

export function applyLogEvent(previous: InstallLog | undefined, track: string, event: LogEvent): InstallLog {
  switch (event.type) {
    case 'began':
      return startRun(previous, track);
    case 'started':
      return { ...startRun(previous, track), command: event.command };
    default:
      break;
  }
  // Events of another run never mix with the fields of the one before.
  const log = previous && previous.track === track ? previous : freshLog(track);
  switch (event.type) {
    case 'alive':
      return log;
    case 'output': {
      const lines = log.lines.length >= MAX_LINES ? log.lines.slice(log.lines.length - MAX_LINES + 1) : log.lines.slice();
      lines.push(event.line.length > MAX_LINE_LENGTH ? `${event.line.slice(0, MAX_LINE_LENGTH)}…` : event.line);
      return { ...log, lines };
    }
    case 'stage':
      return log.stage === event.stage ? log : { ...log, stage: event.stage };
    case 'progress': {
      const oldest = event.at - SAMPLE_WINDOW_MS;
      const samples = log.samples.filter((sample) => sample.at >= oldest);
      samples.push({ at: event.at, received: event.received });
      return { ...log, total: event.total, samples };
    }
    case 'finished':
      return { ...log, floor: null, finished: { ok: event.ok, exitCode: event.exitCode } };
  }
}

export interface QueuedEvent {
  readonly agent: string;
  readonly track: string;
  readonly event: LogEvent;
}

/** Applies a batch in arrival order; the map is copied once, only when something changed. */
export function applyBatch(logs: InstallLogs, batch: readonly QueuedEvent[]): InstallLogs {
  let next: Map<string, InstallLog> | null = null;
  for (const { agent, track, event } of batch) {
    const current = (next ?? logs).get(agent);
    const updated = applyLogEvent(current, track, event);
    if (updated === current) continue;
    next ??= new Map(logs);
    next.set(agent, updated);
  }
  return next ?? logs;
}

/** Samples the numbers are measured from; a floor without samples counts as one sample at time 0. */
function measured(log: InstallLog): readonly Sample[] {
  if (log.samples.length > 0) return log.samples;
  return log.floor !== null ? [{ at: 0, received: log.floor }] : [];
}

/** Bytes per second over the last five seconds, or null when under two seconds apart. */
export function downloadRate(samples: readonly Sample[]): number | null {
  const newest = samples[samples.length - 1];
  if (!newest) return null;
  const oldest = samples.find((sample) => sample.at >= newest.at - RATE_WINDOW_MS) ?? newest;
  const span = newest.at - oldest.at;
  if (span < RATE_MIN_SPAN_MS) return null;
  return Math.max(0, ((newest.received - oldest.received) * 1000) / span);
}

export function secondsLeft(received: number, total: number | null, rate: number | null): number | null {
  if (rate === null || rate <= 0 || total === null || received >= total) return null;
  return (total - received) / rate;
}

export function timeText(seconds: number): Message {
  const rounded = Math.max(5, Math.ceil(seconds / 5) * 5);
  if (rounded < 60) return { key: 'main.download.seconds', params: { n: rounded } };
  if (seconds < 3600) return { key: 'main.download.minutes', params: { n: Math.ceil(seconds / 60) } };
  const tens = Math.ceil(seconds / 600);
  const h = Math.floor(tens / 6);
  const m = (tens % 6) * 10;
  return m === 0 ? { key: 'main.download.hours', params: { h } } : { key: 'main.download.hoursMinutes', params: { h, m } };
}

export function speedText(rate: number): Message {
  if (rate >= MIB) return { key: 'main.download.speed.mb', params: { speed: (rate / MIB).toFixed(1) } };
  return { key: 'main.download.speed.kb', params: { speed: Math.round(rate / 1024) } };
}

/** The parts of the line under the bar: amount, percentage, speed and time left, as known. */
export function progressParts(log: InstallLog): Message[] {
  const samples = measured(log);
  const newest = samples[samples.length - 1];
  const total = log.total;
  if (!newest || total === null || total <= 0) return [];
  const parts: Message[] = [
    { key: 'main.download.amount', params: { received: Math.round(newest.received / MIB), total: Math.round(total / MIB) } },
    { key: 'main.download.percent', params: { percent: Math.floor((newest.received / total) * 100) } },
  ];
  const rate = downloadRate(samples);
  if (rate !== null) parts.push(speedText(rate));
  const left = secondsLeft(newest.received, total, rate);
  if (left !== null) parts.push(timeText(left));
  return parts;
}
