import { createLoadCache, createLoader } from '../loader';
import { reloadSettled } from './reload';

function held<T>() {
  const answers: Array<{ resolve: (value: T) => void; reject: (error: unknown) => void }> = [];
  const fetch = () => new Promise<T>((resolve, reject) => answers.push({ resolve, reject }));
  return { answers, fetch };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('reloading before reporting back', () => {
  it.each([
    ['a new answer', (answer: { resolve: (v: string) => void; reject: (e: unknown) => void }) => answer.resolve('after'), 'ready'],
    ['a failure', (answer: { resolve: (v: string) => void; reject: (e: unknown) => void }) => answer.reject(new Error('gone')), 'failed'],
  ])('settles only once the reload brings %s', async (_name, settle, status) => {
    const { answers, fetch } = held<string>();
    const loader = createLoader(fetch, { cacheKey: 'sessions:x', cache: createLoadCache() });
    loader.start();
    answers[0]?.resolve('before');
    await tick();
    let settled = false;
    const done = reloadSettled(loader).then(() => (settled = true));
    await tick();
    expect([settled, loader.getSnapshot().status, answers.length]).toEqual([false, 'reloading', 2]);
    settle(answers[1]!);
    await done;
    expect(loader.getSnapshot().status).toBe(status);
  });
});
