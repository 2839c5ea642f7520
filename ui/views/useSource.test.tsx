import { render } from '@testing-library/preact';
import { useSource, type Source } from './useSource';

function counter(start = 0): Source<number> & { bump(): void; listening(): number } {
  let value = start;
  const listeners = new Set<() => void>();
  return {
    getSnapshot: () => value,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    listening: () => listeners.size,
    bump() {
      value += 1;
      for (const listener of listeners) listener();
    },
  };
}

describe('useSource', () => {
  it('draws a change made between the draw and the subscription', () => {
    const source = counter();
    function Early() {
      const value = useSource(source);
      // Changing while drawing stands in for any change that lands before the subscription.
      if (value === 0) source.bump();
      return <b>{value}</b>;
    }
    const view = render(<Early />);
    expect(view.container.textContent).toBe('1');
  });

  it('redraws on every change and stops listening once taken down', () => {
    const source = counter();
    function Reader() {
      return <b>{useSource(source)}</b>;
    }
    const view = render(<Reader />);
    source.bump();
    source.bump();
    return Promise.resolve().then(() => {
      expect(view.container.textContent).toBe('2');
      expect(source.listening()).toBe(1);
      view.unmount();
      expect(source.listening()).toBe(0);
    });
  });
});
