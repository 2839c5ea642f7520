import { checkedAnswer } from '../client/toolClient';
import { createLogBook } from './install/logBook';
import { REHEARSAL_OVERVIEW, rehearsalTool, rehearseFirstView } from './rehearsal';
import { MainShell } from './shell/mainShell';
import type { ViewApp } from './app';

describe('first view rehearsal', () => {
  it('has a made-up overview that passes the overview check', () => {
    expect(() => checkedAnswer(['desktop', 'overview'], JSON.parse(JSON.stringify(REHEARSAL_OVERVIEW)))).not.toThrow();
  });

  it('draws the main shell out of the document, takes it down, and asks the tool for the overview alone', async () => {
    const { tool, asked } = rehearsalTool();
    const before = document.body.innerHTML;
    let drawnWith: ViewApp | null = null;
    let heading = '';
    const drawn = await rehearseFirstView((app) => {
      drawnWith = app;
      const read = (box: HTMLDivElement | null) => {
        if (box) heading = box.querySelector('h1')?.textContent ?? '';
      };
      return (
        <div ref={read}>
          <MainShell app={app} logBook={createLogBook((run) => setTimeout(run, 0))} />
        </div>
      );
    }, tool);
    expect(drawn).toBe(true);
    expect((drawnWith as ViewApp | null)?.store.getSnapshot().overview).toMatchObject({ status: 'ready' });
    expect(heading).toBe('Rehearsal');
    // Nothing was left in the document, and no effect of the drawn pages ran (they would ask the tool).
    expect(document.body.innerHTML).toBe(before);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(asked).toEqual([['desktop', 'overview']]);
  });

  it('draws nothing when the overview does not pass the check', async () => {
    const { tool } = rehearsalTool({ ...REHEARSAL_OVERVIEW, agents: [{ id: 'broken' } as never] });
    let calls = 0;
    const drawn = await rehearseFirstView(() => {
      calls += 1;
      return <div />;
    }, tool);
    expect(drawn).toBe(false);
    expect(calls).toBe(0);
  });
});
