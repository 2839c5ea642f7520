import { describe, expect, it } from 'vitest';
import { charactersBeyondLatin, warmStrikes, type Strike, type StrikeWarmer } from './strikes';

const families = { ui: "'Plus Jakarta Sans'", mono: "'IBM Plex Mono'" };

/** A warmer whose idle periods are run by the test, each with room for `perPeriod` strikes. */
function scriptedWarmer(perPeriod: number) {
  const measured: string[] = [];
  const pending: Array<(more: () => boolean) => void> = [];
  const warmer: StrikeWarmer = {
    measure: (font) => measured.push(font),
    whenIdle: (work) => pending.push(work),
  };
  const period = () => {
    const work = pending.shift();
    if (work === undefined) return false;
    let room = perPeriod;
    work(() => (room -= 1) > 0);
    return true;
  };
  return { warmer, measured, pending, period };
}

describe('warmStrikes', () => {
  const strikes: Strike[] = [
    { face: 'ui', weight: 700, size: 10 },
    { face: 'ui', weight: 400, size: 13 },
    { face: 'mono', weight: 400, size: 11 },
  ];

  it.each([
    { perPeriod: 0, periods: 3 },
    { perPeriod: 1, periods: 3 },
    { perPeriod: 2, periods: 2 },
    { perPeriod: 10, periods: 1 },
  ])('prepares every strike once, in order, $perPeriod per idle period at least one', ({ perPeriod, periods }) => {
    const { warmer, measured, pending, period } = scriptedWarmer(perPeriod);
    warmStrikes(strikes, families, warmer);
    expect(measured).toEqual([]);
    let ran = 0;
    while (period()) ran += 1;
    expect(ran).toBe(periods);
    expect(pending).toEqual([]);
    expect(measured).toEqual(["700 10px 'Plus Jakarta Sans'", "400 13px 'Plus Jakarta Sans'", "400 11px 'IBM Plex Mono'"]);
  });

  it('asks for no idle time with nothing to prepare', () => {
    const { warmer, pending } = scriptedWarmer(1);
    warmStrikes([], families, warmer);
    expect(pending).toEqual([]);
  });
});

describe('charactersBeyondLatin', () => {
  it.each([
    { texts: ['Loading status', 'Café · naïve — ok'], found: '—' },
    { texts: ['正在读取状态', '读取 {name} 的状态'], found: '正在读取状态的' },
    { texts: ['🙂 ok', '中🙂'], found: '🙂中' },
    { texts: ['a\ud83d', '\ude42b'], found: '\ud83d\ude42' },
    { texts: [], found: '' },
  ])('keeps each character past Latin-1 once, in the order met: $found', ({ texts, found }) => {
    expect(charactersBeyondLatin(texts)).toBe(found);
  });
});
