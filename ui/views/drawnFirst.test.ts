import { createHold } from '../client/hold';
import { demoOverview } from '../tests/fixtures';
import { holdUntilDrawn } from './drawnFirst';

const turns = async (n = 8) => {
  for (let i = 0; i < n; i++) await Promise.resolve();
};

describe('the tool waits for the remembered overview to be drawn', () => {
  it('holds the tool runs until the remembered overview is shown, and no longer', async () => {
    const hold = createHold();
    let show!: () => void;
    const shown = vi.fn(() => new Promise<void>((resolve) => (show = resolve)));
    holdUntilDrawn(Promise.resolve(demoOverview), hold, shown);
    const runs: string[] = [];
    const run = hold.through(async () => {
      runs.push('desktop overview');
    });
    await turns();
    expect(shown).toHaveBeenCalledTimes(1);
    expect(runs).toEqual([]);
    show();
    await run;
    expect(runs).toEqual(['desktop overview']);
  });

  it.each([
    ['nothing remembered', () => Promise.resolve(null)],
    ['a remembered answer that is no overview', () => Promise.resolve({ agents: 'none' })],
    ['the remembered overview unreadable', () => Promise.reject(new Error('cannot read'))],
  ])('lets the tool run at once with %s: the window waits for the tool', async (_, remembered) => {
    const hold = createHold();
    const shown = vi.fn(() => new Promise<void>(() => {}));
    const drawn = holdUntilDrawn(remembered(), hold, shown);
    let ran = false;
    await hold.through(async () => {
      ran = true;
    });
    await drawn;
    expect(ran).toBe(true);
    expect(shown).not.toHaveBeenCalled();
  });
});
