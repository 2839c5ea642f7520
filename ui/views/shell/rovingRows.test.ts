import { describe, expect, it } from 'vitest';
import { rowAfterKey } from './rovingRows';

describe('rail keys', () => {
  it.each<[string, number, number, number | null]>([
    ['ArrowDown', 0, 5, 1],
    ['ArrowDown', 4, 5, 4],
    ['ArrowUp', 0, 5, 0],
    ['ArrowUp', 3, 5, 2],
    ['Home', 3, 5, 0],
    ['End', 1, 5, 4],
    ['Enter', 1, 5, null],
    ['ArrowDown', 0, 0, null],
  ])('%s from %i of %i rows goes to %s', (key, at, count, next) => {
    expect(rowAfterKey(key, at, count)).toBe(next);
  });
});
