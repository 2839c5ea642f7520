import { setLogSink } from '../problems';
import {
  CHECK_EVERY_MS,
  createUpdater,
  DUE_POLL_MS,
  FIRST_CHECK_MS,
  MEBIBYTE,
  RETRY_AFTER_FAILURE_MS,
  type FacilityEvent,
  type FoundRelease,
  type Timers,
  type UpdateFacility,
} from './updater';

// A clock and timers that move only when the test says so.
function fakeTime() {
  let now = 1_000_000;
  let next = 1;
  const pending = new Map<number, { at: number; every: number | null; fn: () => void }>();
  const timers: Timers = {
    setTimeout: (fn, ms) => (pending.set(next, { at: now + ms, every: null, fn }), next++),
    clearTimeout: (h) => void pending.delete(h as number),
    setInterval: (fn, ms) => (pending.set(next, { at: now + ms, every: ms, fn }), next++),
    clearInterval: (h) => void pending.delete(h as number),
  };
  return {
    timers,
    clock: () => now,
    /** Moves the clock, firing every timer that comes due on the way, in order. */
    advance(ms: number) {
      const until = now + ms;
      for (;;) {
        const due = [...pending.entries()].filter(([, t]) => t.at <= until).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        const [id, t] = due;
        now = t.at;
        if (t.every === null) pending.delete(id);
        else t.at += t.every;
        t.fn();
      }
      now = until;
    },
    /** Moves the clock without firing anything (a timer running late). */
    skip(ms: number) {
      now += ms;
    },
    count: () => pending.size,
  };
}

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}
function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function release(version = '0.5.0', install: FoundRelease['install'] = async () => undefined): FoundRelease {
  return { version, notes: 'Faster.', install };
}

function setup(answers: (() => Promise<FoundRelease | null>)[] = []) {
  const time = fakeTime();
  const checks: Deferred<FoundRelease | null>[] = [];
  const facility: UpdateFacility = {
    check: vi.fn(() => {
      const answer = answers.shift();
      if (answer) return answer();
      const d = deferred<FoundRelease | null>();
      checks.push(d);
      return d.promise;
    }),
    relaunch: vi.fn(async () => undefined),
  };
  const info = vi.fn();
  const updater = createUpdater({ facility, clock: time.clock, timers: time.timers, info });
  return { time, facility, updater, checks, info, state: () => updater.store.getSnapshot() };
}

const problems: unknown[][] = [];
beforeEach(() => {
  problems.length = 0;
  setLogSink((what, detail) => problems.push([what, ...detail]));
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => setLogSink(null));

describe('schedule', () => {
  it('checks nothing before 10 s; a change at 5 s does not check, the timer checks at 10 s', async () => {
    const { time, facility, updater } = setup([async () => null]);
    updater.start();
    time.advance(5_000);
    updater.checkIfDue();
    expect(facility.check).not.toHaveBeenCalled();
    time.advance(FIRST_CHECK_MS - 5_000 - 1);
    expect(facility.check).not.toHaveBeenCalled();
    time.advance(1);
    expect(facility.check).toHaveBeenCalledTimes(1);
  });

  it('a change at 11 s checks when the timer has not yet fired, and the late timer does not check again', async () => {
    const { time, facility, updater } = setup();
    updater.start();
    time.skip(11_000);
    updater.checkIfDue();
    expect(facility.check).toHaveBeenCalledTimes(1);
    time.advance(0);
    updater.checkIfDue();
    expect(facility.check).toHaveBeenCalledTimes(1);
  });

  it('after a success, focus within the hour does not check; the hour after the start of the check does', async () => {
    const { time, facility, updater, state } = setup([async () => null, async () => null]);
    updater.start();
    time.advance(FIRST_CHECK_MS);
    await flush();
    expect(state().state).toBe('up-to-date');
    time.advance(CHECK_EVERY_MS - 1);
    updater.checkIfDue();
    expect(facility.check).toHaveBeenCalledTimes(1);
    time.advance(1);
    updater.checkIfDue();
    expect(facility.check).toHaveBeenCalledTimes(2);
  });

  it('after a failed automatic check, state stays idle and the first focus after ten minutes checks', async () => {
    const { time, facility, updater, state } = setup([() => Promise.reject(new Error('offline')), async () => null]);
    updater.start();
    time.advance(FIRST_CHECK_MS);
    await flush();
    expect(state()).toEqual({ state: 'idle' });
    expect(problems).toEqual([['update:', { what: 'update.check', result: 'failed', manual: false, error: 'offline' }].map((v) => (typeof v === 'string' ? v : JSON.stringify(v)))]);
    time.advance(RETRY_AFTER_FAILURE_MS - 1);
    updater.checkIfDue();
    expect(facility.check).toHaveBeenCalledTimes(1);
    time.advance(1);
    updater.checkIfDue();
    expect(facility.check).toHaveBeenCalledTimes(2);
  });

  it('the ten-minute poll runs the due-check by itself, and stop ends the schedule', async () => {
    const { time, facility, updater } = setup([async () => null, async () => null]);
    const stop = updater.start();
    time.advance(FIRST_CHECK_MS);
    await flush();
    time.advance(CHECK_EVERY_MS + DUE_POLL_MS);
    expect(facility.check).toHaveBeenCalledTimes(2);
    stop();
    expect(time.count()).toBe(0);
    time.advance(10 * CHECK_EVERY_MS);
    updater.checkIfDue();
    expect(facility.check).toHaveBeenCalledTimes(2);
  });
});

describe('check', () => {
  it('a manual check during an automatic one makes its failure visible', async () => {
    const { updater, checks, facility, state } = setup();
    const auto = updater.check(false);
    const manual = updater.check(true);
    expect(facility.check).toHaveBeenCalledTimes(1);
    expect(state()).toEqual({ state: 'checking', manual: true });
    checks[0]!.reject('the update server answered HTTP 500');
    await Promise.all([auto, manual]);
    expect(state()).toEqual({ state: 'failed', stage: 'check', error: 'the update server answered HTTP 500', release: null });
  });

  it('finds a release, and a check while it is available does nothing', async () => {
    const { updater, facility, state, info } = setup([async () => release()]);
    await updater.check(false);
    expect(state()).toEqual({ state: 'available', release: { version: '0.5.0', notes: 'Faster.' } });
    expect(info).toHaveBeenCalledWith('update:', { what: 'update.check', result: 'ok', manual: false, version: '0.5.0' });
    await updater.check(true);
    expect(facility.check).toHaveBeenCalledTimes(1);
    expect(state().state).toBe('available');
  });
});

describe('install', () => {
  async function available(install: FoundRelease['install']) {
    const t = setup([async () => release('0.5.0', install)]);
    await t.updater.check(true);
    const seen: unknown[] = [];
    t.updater.store.subscribe((s) => seen.push(s));
    return { ...t, seen };
  }

  it('with a content length, progress is dispatched once per whole percent', async () => {
    const total = 1000;
    const { updater, seen, state } = await available(async (emit) => {
      emit({ event: 'Started', contentLength: total });
      for (let i = 0; i < 200; i++) emit({ event: 'Progress', chunkLength: 5 });
      emit({ event: 'Finished' } as FacilityEvent);
    });
    await updater.install();
    const progress = seen.filter((s) => (s as { state: string }).state === 'downloading') as { received: number; total: number | null }[];
    // downloading at 0, then percents 0 (Started), 1..100 as received grows by 0.5 % a chunk.
    expect(progress[0]).toMatchObject({ received: 0, total: null });
    expect(progress.slice(1).map((p) => Math.floor((p.received * 100) / total))).toEqual([0, ...Array.from({ length: 100 }, (_, i) => i + 1)]);
    expect(state()).toEqual({ state: 'ready', release: { version: '0.5.0', notes: 'Faster.' } });
  });

  it('without a content length, progress is dispatched once per mebibyte', async () => {
    const chunk = 256 * 1024;
    const { updater, seen } = await available(async (emit) => {
      emit({ event: 'Started' });
      for (let i = 0; i < 12; i++) emit({ event: 'Progress', chunkLength: chunk });
    });
    await updater.install();
    const received = seen
      .filter((s) => (s as { state: string }).state === 'downloading')
      .map((s) => (s as { received: number }).received);
    // Started at 0 bytes with no total changes nothing that is shown.
    expect(received).toEqual([0, MEBIBYTE, 2 * MEBIBYTE, 3 * MEBIBYTE]);
  });

  it('a failed download keeps the release and logs the bytes received', async () => {
    const { updater, state } = await available(async (emit) => {
      emit({ event: 'Started', contentLength: 100 });
      emit({ event: 'Progress', chunkLength: 40 });
      throw 'the download was cut short (40 of 100 bytes); nothing was installed';
    });
    await updater.install();
    expect(state()).toMatchObject({ state: 'failed', stage: 'download', release: { version: '0.5.0' } });
    expect(problems[problems.length - 1]![1]).toContain('"received":40');
    expect(problems[problems.length - 1]![1]).toContain('cut short');
  });

  it('relaunches once ready, and a failed relaunch can be retried', async () => {
    const { updater, facility, state } = await available(async () => undefined);
    await updater.install();
    vi.mocked(facility.relaunch).mockRejectedValueOnce(new Error('no process'));
    await updater.relaunch();
    expect(state()).toMatchObject({ state: 'failed', stage: 'relaunch', error: 'no process' });
    await updater.relaunch();
    expect(facility.relaunch).toHaveBeenCalledTimes(2);
    expect(state().state).toBe('ready');
  });

  it('install and relaunch do nothing when the machine does not allow them', async () => {
    const { updater, facility, state } = setup();
    await updater.install();
    await updater.relaunch();
    expect(state()).toEqual({ state: 'idle' });
    expect(facility.relaunch).not.toHaveBeenCalled();
  });
});
