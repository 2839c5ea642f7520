import { createStore } from './store';

type Counter = { readonly n: number };
const counter = (state: Counter, event: 'inc' | 'same' | 'boom'): Counter => {
  if (event === 'boom') throw new Error('refused');
  return event === 'inc' ? { n: state.n + 1 } : state;
};

describe('createStore', () => {
  it('notifies listeners in subscription order with the new and previous value', () => {
    const store = createStore<Counter, 'inc' | 'same' | 'boom'>({ n: 0 }, counter);
    const calls: string[] = [];
    store.subscribe((next, previous) => calls.push(`a ${previous.n}->${next.n}`));
    store.subscribe((next) => calls.push(`b ${next.n}`));
    store.dispatch('inc');
    expect(calls).toEqual(['a 0->1', 'b 1']);
    expect(store.getSnapshot()).toEqual({ n: 1 });
  });

  it('tells nobody when the transition returns the very same value', () => {
    const initial = { n: 0 };
    const store = createStore(initial, counter);
    const listener = vi.fn();
    store.subscribe(listener);
    store.dispatch('same');
    expect(listener).not.toHaveBeenCalled();
    expect(store.getSnapshot()).toBe(initial);
  });

  it('keeps the state and raises to the dispatcher when the transition refuses the event', () => {
    const store = createStore({ n: 3 }, counter);
    const before = store.getSnapshot();
    const listener = vi.fn();
    store.subscribe(listener);
    expect(() => store.dispatch('boom')).toThrow('refused');
    expect(store.getSnapshot()).toBe(before);
    expect(listener).not.toHaveBeenCalled();
  });

  it('stops calling a listener once removed, even in the middle of a round', () => {
    const store = createStore({ n: 0 }, counter);
    const second = vi.fn();
    let removeSecond = () => {};
    const removeFirst = store.subscribe(() => removeSecond());
    removeSecond = store.subscribe(second);
    store.dispatch('inc');
    expect(second).not.toHaveBeenCalled();
    removeFirst();
    store.dispatch('inc');
    expect(second).not.toHaveBeenCalled();
  });
});
