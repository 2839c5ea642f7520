import { act, render } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { memo } from './memo';

describe('memo', () => {
  it('skips a redraw with props equal by identity, redraws on any change, added or removed', () => {
    const drawn: string[] = [];
    const Label = memo(function Label(props: { text: string; tone?: string; items: readonly number[] }) {
      drawn.push(props.text);
      return <span data-tone={props.tone}>{`${props.text}:${props.items.length}`}</span>;
    });
    const items = [1, 2];
    const { container, rerender } = render(<Label text="a" items={items} />);
    rerender(<Label text="a" items={items} />);
    expect(drawn).toEqual(['a']);

    rerender(<Label text="a" items={[1, 2]} />);
    rerender(<Label text="b" items={items} tone="x" />);
    rerender(<Label text="b" items={items} />);
    expect(drawn).toEqual(['a', 'a', 'b', 'b']);
    expect(container.textContent).toBe('b:2');
    expect(container.querySelector('span')?.hasAttribute('data-tone')).toBe(false);
  });

  it('leaves the inner component its own state and redraws', () => {
    let bump = () => {};
    const Counter = memo(function Counter(props: { name: string }) {
      const [count, setCount] = useState(0);
      bump = () => setCount((n) => n + 1);
      return <b>{`${props.name} ${count}`}</b>;
    });
    const { container, rerender } = render(<Counter name="n" />);
    act(() => bump());
    rerender(<Counter name="n" />);
    expect(container.textContent).toBe('n 1');
  });
});
