import { act, render } from '@testing-library/preact';
import { toolApi } from '../client/toolApi';
import { createApp } from '../model/overview/app';
import { createAgentActions } from '../model/operations/appActions';
import { installFakeBridge, uninstallFakeBridge } from '../tests/fakeBridge';
import { demoOverview } from '../tests/fixtures';
import { resetFirstAnswerMark, whenFirstAnswerShown } from './firstAnswer';
import { createLogBook } from './install/logBook';
import { rehearsalTool, rehearseFirstView } from './rehearsal';
import { MainShell } from './shell/mainShell';

// Animation frames held until the test runs them, each noting what the document held at its start.
function heldFrames() {
  const queued: FrameRequestCallback[] = [];
  const spy = vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => queued.push(callback));
  return {
    run() {
      const now = queued.splice(0);
      for (const callback of now) callback(performance.now());
      return now.length;
    },
    restore: () => spy.mockRestore(),
  };
}

const readyMarks = () => performance.getEntriesByName('qor-ready').length;

beforeEach(() => {
  resetFirstAnswerMark();
  performance.clearMarks('qor-ready');
  delete document.body.dataset['ready'];
});
afterEach(() => uninstallFakeBridge());

describe('first answer mark', () => {
  it('marks the frame that draws the overview, not one still showing the loading screen', async () => {
    const frames = heldFrames();
    try {
      const fake = installFakeBridge();
      fake.answer('desktop overview', { data: demoOverview });
      const app = createApp({ tool: toolApi }, createAgentActions);
      const view = render(<MainShell app={app} logBook={createLogBook((run) => setTimeout(run, 0))} />);
      frames.run();
      expect(view.container.querySelector('[role="status"]')?.textContent).toBe('Loading status');
      expect(document.body.dataset['ready']).toBeUndefined();
      expect(readyMarks()).toBe(0);

      await act(async () => {
        await app.actions.refresh();
      });
      let railAtMark = false;
      const mark = vi.spyOn(performance, 'mark').mockImplementation((name) => {
        if (name === 'qor-ready') railAtMark = view.container.querySelector('.rail') !== null;
        return undefined as never;
      });
      frames.run();
      mark.mockRestore();
      expect(railAtMark).toBe(true);
      expect(document.body.dataset['ready']).toBe('true');

      // Once per page: a later refresh or failure marks nothing more.
      const again = vi.spyOn(performance, 'mark');
      await act(async () => {
        await app.actions.refresh();
      });
      frames.run();
      expect(again).not.toHaveBeenCalledWith('qor-ready');
      again.mockRestore();
    } finally {
      frames.restore();
    }
  });

  it('marks a failed first answer too: the window shows it', async () => {
    const frames = heldFrames();
    try {
      const fake = installFakeBridge();
      fake.answer('desktop overview', { error: { code: 'broken', message: 'boom' } });
      const app = createApp({ tool: toolApi }, createAgentActions);
      render(<MainShell app={app} logBook={createLogBook((run) => setTimeout(run, 0))} />);
      await act(async () => {
        await app.actions.refresh();
      });
      expect(app.store.getSnapshot().overview.status).toBe('failed');
      frames.run();
      expect(document.body.dataset['ready']).toBe('true');
    } finally {
      frames.restore();
    }
  });

  it('is not set by the rehearsal, which draws out of the document', async () => {
    const frames = heldFrames();
    try {
      const drawn = await rehearseFirstView(
        (app) => <MainShell app={app} logBook={createLogBook((run) => setTimeout(run, 0))} />,
        rehearsalTool().tool,
      );
      expect(drawn).toBe(true);
      frames.run();
      expect(readyMarks()).toBe(0);
      expect(document.body.dataset['ready']).toBeUndefined();
    } finally {
      frames.restore();
    }
  });
});

// An engine's element timing, reported by hand: each observer gets the entries the test sends.
function elementTiming() {
  const observers = new Set<{ callback: PerformanceObserverCallback; self: PerformanceObserver }>();
  class FakeObserver {
    static readonly supportedEntryTypes = ['element', 'mark'];
    constructor(private readonly callback: PerformanceObserverCallback) {}
    observe() {
      observers.add({ callback: this.callback, self: this as unknown as PerformanceObserver });
    }
    disconnect() {
      for (const o of observers) if (o.self === (this as unknown as PerformanceObserver)) observers.delete(o);
    }
  }
  vi.stubGlobal('PerformanceObserver', FakeObserver);
  return {
    report(identifier: string) {
      const entries = [{ entryType: 'element', identifier }] as unknown as PerformanceEntry[];
      for (const o of [...observers]) o.callback({ getEntries: () => entries } as unknown as PerformanceObserverEntryList, o.self);
    },
    get watching() {
      return observers.size;
    },
  };
}

describe('first answer shown', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('settles when the heading of the first answer frame is reported shown, and stops watching', async () => {
    vi.useFakeTimers();
    const timing = elementTiming();
    let shown = false;
    void whenFirstAnswerShown(250).then(() => (shown = true));
    timing.report('some-other-element');
    await vi.advanceTimersByTimeAsync(100);
    expect(shown).toBe(false);
    timing.report('qor-ready');
    await vi.advanceTimersByTimeAsync(0);
    expect(shown).toBe(true);
    expect(timing.watching).toBe(0);
  });

  it.each([
    ['nothing is reported (a hidden window draws no frame)', () => elementTiming()],
    ['the engine has no element timing', () => vi.stubGlobal('PerformanceObserver', undefined)],
  ])('settles at the latest after the time given when %s', async (_, engine) => {
    vi.useFakeTimers();
    engine();
    let shown = false;
    void whenFirstAnswerShown(250).then(() => (shown = true));
    await vi.advanceTimersByTimeAsync(249);
    expect(shown).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(shown).toBe(true);
  });
});
