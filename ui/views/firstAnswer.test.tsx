import { act, render } from '@testing-library/preact';
import { toolApi } from '../client/toolApi';
import { createApp } from '../model/overview/app';
import { createAgentActions } from '../model/operations/appActions';
import { installFakeBridge, uninstallFakeBridge } from '../tests/fakeBridge';
import { demoOverview } from '../tests/fixtures';
import { resetFirstAnswerMark } from './firstAnswer';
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
