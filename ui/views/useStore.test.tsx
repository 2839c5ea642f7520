import { act, render } from '@testing-library/preact';
import { render as draw } from 'preact';
import { useState } from 'preact/hooks';
import { createStore } from '../model/store';
import { useSelector } from './useStore';

type State = { readonly count: number; readonly other: number };
type Event = 'count' | 'other' | 'nothing';
const transition = (state: State, event: Event): State => {
  if (event === 'count') return { ...state, count: state.count + 1 };
  if (event === 'other') return { ...state, other: state.other + 1 };
  return state;
};

function setup() {
  const store = createStore<State, Event>({ count: 0, other: 0 }, transition);
  const selector = vi.fn((state: State) => state.count);
  const renders = { count: 0 };
  let rerenderParent = () => {};
  function Counter() {
    renders.count++;
    const count = useSelector(store, selector);
    return <p>count {count}</p>;
  }
  function Parent() {
    const [tick, setTick] = useState(0);
    rerenderParent = () => setTick(tick + 1);
    return (
      <div data-tick={tick}>
        <Counter />
      </div>
    );
  }
  const view = render(<Parent />);
  return { store, selector, renders, view, rerenderParent: () => act(() => rerenderParent()) };
}

describe('useSelector', () => {
  it('redraws when the slice changes', () => {
    const { store, view } = setup();
    act(() => store.dispatch('count'));
    expect(view.container.textContent).toBe('count 1');
  });

  it('does not redraw when another part of the state changes', () => {
    const { store, renders, selector } = setup();
    const before = renders.count;
    act(() => store.dispatch('other'));
    expect(renders.count).toBe(before);
    // The state changed, so the selector ran once more, found the same slice and stopped there.
    expect(selector).toHaveBeenCalledTimes(2);
  });

  it('does not run the selector again while neither the state nor the selector changed', () => {
    const { store, selector, renders, rerenderParent } = setup();
    act(() => store.dispatch('nothing'));
    rerenderParent();
    expect(renders.count).toBe(2);
    expect(selector).toHaveBeenCalledTimes(1);
  });

  it('hands back the very same slice object for an unchanged state', () => {
    const store = createStore<State, Event>({ count: 0, other: 0 }, transition);
    const slices: unknown[] = [];
    const pick = (state: State) => ({ count: state.count });
    function Reader({ tick }: { tick: number }) {
      slices.push(useSelector(store, pick));
      return <i>{tick}</i>;
    }
    const view = render(<Reader tick={1} />);
    view.rerender(<Reader tick={2} />);
    expect(slices[1]).toBe(slices[0]);
  });

  it('picks up a change made between the first draw and the subscription', () => {
    const store = createStore<State, Event>({ count: 0, other: 0 }, transition);
    function Early() {
      const count = useSelector(store, (state: State) => state.count);
      // Dispatching while drawing stands in for any change that lands before effects run.
      if (count === 0) store.dispatch('count');
      return <b>{count}</b>;
    }
    const view = render(<Early />);
    expect(view.container.textContent).toBe('1');
  });

  it('subscribes as the draw is committed when asked to, before any frame', async () => {
    // Drawn without the test library, so effects run as in the page: layout effects at the commit,
    // others after the next frame. A change right after the draw (as the remembered overview comes
    // about 2 ms after the first one) must be drawn before that frame.
    const store = createStore<State, Event>({ count: 0, other: 0 }, transition);
    const frames = vi.spyOn(window, 'requestAnimationFrame').mockImplementation(() => 0);
    try {
      function Counter() {
        return <p>count {useSelector(store, (state: State) => state.count, { beforeFrame: true })}</p>;
      }
      const box = document.createElement('div');
      draw(<Counter />, box);
      store.dispatch('count');
      await Promise.resolve();
      await new Promise((resolve) => setTimeout(resolve));
      expect(box.textContent).toBe('count 1');
      draw(null, box);
    } finally {
      frames.mockRestore();
    }
  });
});
