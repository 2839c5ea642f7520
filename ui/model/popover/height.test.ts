import { setLogSink } from '../problems';
import { createHeightReporter, wantedHeight } from './height';

afterEach(() => setLogSink(null));

describe('popover height', () => {
  it('asks for the panel height at which the body needs no scroll bar, rounded up', () => {
    // A 420 panel whose 330 body shows content 500 tall wants 420 - 330 + 500.
    expect(wantedHeight({ panel: 420, body: 330, content: 500 })).toBe(590);
    expect(wantedHeight({ panel: 420, body: 330.4, content: 120.1 })).toBe(210);
  });

  it('sends a height only when it differs from the last one sent', async () => {
    const sent: number[] = [];
    const reporter = createHeightReporter(async (height) => void sent.push(height));
    for (const content of [100, 100, 180, 180.2, 180]) reporter.report({ panel: 420, body: 330, content });
    expect(sent).toEqual([190, 270, 271, 270]);
  });

  it('logs a refused size and asks again at the next measurement', async () => {
    const logged: string[] = [];
    setLogSink((what) => void logged.push(what));
    const sent: number[] = [];
    let fail = true;
    const reporter = createHeightReporter(async (height) => {
      sent.push(height);
      if (fail) throw new Error('window gone');
    });
    reporter.report({ panel: 420, body: 330, content: 100 });
    await Promise.resolve();
    await Promise.resolve();
    expect(logged).toEqual(['popover: resize failed']);
    fail = false;
    reporter.report({ panel: 420, body: 330, content: 100 });
    expect(sent).toEqual([190, 190]);
    expect(reporter.last()).toBe(190);
  });
});
