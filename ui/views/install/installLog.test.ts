import {
  applyLogEvent,
  downloadRate,
  freshLog,
  isActive,
  MAX_LINE_LENGTH,
  MAX_LINES,
  progressParts,
  secondsLeft,
  speedText,
  timeText,
  type InstallLog,
  type LogEvent,
} from './installLog';
import { createLogBook } from './logBook';

function play(events: LogEvent[], track = 'install', start?: InstallLog): InstallLog {
  let log = start;
  for (const event of events) log = applyLogEvent(log, track, event);
  if (!log) throw new Error('no events');
  return log;
}

const MiB = 1_048_576;

describe('install log updates', () => {
  it('resumes a download of the same run from the bytes already on disk', () => {
    const interrupted = play([
      { type: 'began' },
      { type: 'started', command: 'npm i -g x' },
      { type: 'stage', stage: 'download' },
      { type: 'progress', received: 40 * MiB, total: 100 * MiB, at: 1000 },
    ]);
    const resumed = applyLogEvent(interrupted, 'install', { type: 'began' });
    expect(resumed).toMatchObject({ stage: 'download', total: 100 * MiB, floor: 40 * MiB, samples: [], lines: [], command: null });
    expect(isActive(resumed)).toBe(true);
    // The bar starts at the floor before any new sample arrives.
    expect(progressParts(resumed)[1]).toEqual({ key: 'main.download.percent', params: { percent: 40 } });
    // The tool's own start keeps that floor and adds its command.
    expect(applyLogEvent(resumed, 'install', { type: 'started', command: 'again' })).toMatchObject({ floor: 40 * MiB, command: 'again' });
  });

  it.each([
    ['another track', 'install:cli', false],
    ['a finished run', 'install', true],
  ])('starts empty after %s', (_name, track, finish) => {
    const before = play([
      { type: 'began' },
      { type: 'progress', received: 10, total: 100, at: 1 },
      ...(finish ? ([{ type: 'finished', ok: false, exitCode: 1 }] as LogEvent[]) : []),
    ]);
    const next = applyLogEvent(before, track, { type: 'began' });
    expect(next).toEqual(freshLog(track));
  });

  it('keeps only the last 400 output lines', () => {
    let log = freshLog('install');
    for (let i = 1; i <= MAX_LINES + 1; i += 1) log = applyLogEvent(log, 'install', { type: 'output', line: `line ${i}` });
    expect(log.lines.length).toBe(MAX_LINES);
    expect(log.lines[0]).toBe('line 2');
    expect(log.lines[MAX_LINES - 1]).toBe('line 401');
  });

  it('drops samples more than ten seconds older than the newest', () => {
    const log = play([
      { type: 'progress', received: 1, total: 9, at: 0 },
      { type: 'progress', received: 2, total: 9, at: 5000 },
      { type: 'progress', received: 3, total: 9, at: 10_000 },
      { type: 'progress', received: 4, total: 9, at: 10_001 },
    ]);
    expect(log.samples.map((s) => s.at)).toEqual([5000, 10_000, 10_001]);
  });

  it('changes nothing on alive, and clears the floor when finished', () => {
    const log = play([{ type: 'began' }, { type: 'output', line: 'x' }]);
    expect(applyLogEvent(log, 'install', { type: 'alive' })).toBe(log);
    const resumed = { ...log, floor: 5, total: 10 };
    expect(applyLogEvent(resumed, 'install', { type: 'finished', ok: true, exitCode: 0 })).toMatchObject({
      floor: null,
      finished: { ok: true, exitCode: 0 },
    });
  });
});

describe('rate, time left and the progress line', () => {
  it.each([
    ['1500 ms apart: unknown', 1500, null],
    ['2000 ms apart: known', 2000, 1000],
  ])('%s', (_name, span, expected) => {
    expect(downloadRate([{ at: 0, received: 0 }, { at: span, received: 2000 * (span === 2000 ? 1 : 0) }])).toBe(expected);
  });

  it('measures over the last five seconds only, never below zero', () => {
    const samples = [
      { at: 0, received: 0 },
      { at: 4000, received: 1000 },
      { at: 9000, received: 6000 },
    ];
    expect(downloadRate(samples)).toBe(1000);
    expect(downloadRate([{ at: 0, received: 500 }, { at: 3000, received: 100 }])).toBe(0);
  });

  it.each([
    [0.9 * MiB, 'main.download.speed.kb', 922],
    [MiB, 'main.download.speed.mb', '1.0'],
    [3 * MiB, 'main.download.speed.mb', '3.0'],
  ])('speed %d', (rate, key, speed) => {
    expect(speedText(rate)).toEqual({ key, params: { speed } });
  });

  it.each([
    [4, 'main.download.seconds', { n: 5 }],
    [54, 'main.download.seconds', { n: 55 }],
    [56, 'main.download.minutes', { n: 1 }],
    [61, 'main.download.minutes', { n: 2 }],
    [3599, 'main.download.minutes', { n: 60 }],
    [3600, 'main.download.hours', { h: 1 }],
    [3601, 'main.download.hoursMinutes', { h: 1, m: 10 }],
    [6500, 'main.download.hoursMinutes', { h: 1, m: 50 }],
    [7100, 'main.download.hours', { h: 2 }],
  ])('%d seconds left', (seconds, key, params) => {
    expect(timeText(seconds)).toEqual({ key, params });
  });

  it('has no time left without a rate or once everything arrived', () => {
    expect(secondsLeft(10, 100, null)).toBeNull();
    expect(secondsLeft(10, 100, 0)).toBeNull();
    expect(secondsLeft(100, 100, 5)).toBeNull();
    expect(secondsLeft(10, 100, 5)).toBe(18);
  });

  it('joins amount, percentage, speed and time', () => {
    const log = play([
      { type: 'progress', received: 10 * MiB, total: 100 * MiB, at: 0 },
      { type: 'progress', received: 30 * MiB, total: 100 * MiB, at: 2000 },
    ]);
    expect(progressParts(log)).toEqual([
      { key: 'main.download.amount', params: { received: 30, total: 100 } },
      { key: 'main.download.percent', params: { percent: 30 } },
      { key: 'main.download.speed.mb', params: { speed: '10.0' } },
      { key: 'main.download.seconds', params: { n: 10 } },
    ]);
  });

  it('is empty without a known total', () => {
    expect(progressParts(play([{ type: 'progress', received: 10, total: null, at: 0 }]))).toEqual([]);
    expect(progressParts(freshLog('install'))).toEqual([]);
  });
});

describe('log book', () => {
  it('applies fifty events of one frame in one update, in arrival order', () => {
    const frames: Array<() => void> = [];
    const book = createLogBook((callback) => frames.push(callback));
    const seen = vi.fn();
    book.subscribe(seen);
    book.record('codex', 'install', { type: 'began' });
    for (let i = 0; i < 49; i += 1) book.record('codex', 'install', { type: 'output', line: String(i) });
    expect(frames.length).toBe(1);
    expect(book.getSnapshot().size).toBe(0);
    frames[0]?.();
    expect(seen).toHaveBeenCalledTimes(1);
    expect(book.getSnapshot().get('codex')?.lines).toEqual(Array.from({ length: 49 }, (_, i) => String(i)));
    // The next event asks for a new frame.
    book.record('pi', 'prepare', { type: 'stage', stage: 'unpack' });
    expect(frames.length).toBe(2);
  });

  it('leaves the map alone when a frame brings nothing new', () => {
    const frames: Array<() => void> = [];
    const book = createLogBook((callback) => frames.push(callback));
    book.record('codex', 'install', { type: 'began' });
    frames[0]?.();
    const before = book.getSnapshot();
    const seen = vi.fn();
    book.subscribe(seen);
    book.record('codex', 'install', { type: 'alive' });
    frames[1]?.();
    expect(book.getSnapshot()).toBe(before);
    expect(seen).not.toHaveBeenCalled();
  });
});

describe('output of any length', () => {
  it('keeps a bounded tail of bounded lines', () => {
    let log = applyLogEvent(undefined, 't', { type: 'began' });
    for (let i = 0; i < MAX_LINES + 50; i += 1) log = applyLogEvent(log, 't', { type: 'output', line: `${i}`.padEnd(10_000, 'x') });
    expect(log.lines).toHaveLength(MAX_LINES);
    expect(log.lines.every((line) => line.length <= MAX_LINE_LENGTH + 1)).toBe(true);
    expect(log.lines[log.lines.length - 1]!.startsWith(`${MAX_LINES + 49}x`)).toBe(true);
  });
});
