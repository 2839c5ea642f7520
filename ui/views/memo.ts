// A component that redraws only when one of its props changes, by identity. Small on purpose: the
// library's own compatibility layer would bring a hook into every element the page creates.
import { createElement, type Component, type FunctionComponent, type VNode } from 'preact';

function differs(before: Record<string, unknown>, after: Record<string, unknown>): boolean {
  for (const name in before) if (!(name in after)) return true;
  for (const name in after) if (before[name] !== after[name]) return true;
  return false;
}

export function memo<P extends object>(component: FunctionComponent<P>): FunctionComponent<P> {
  function shouldUpdate(this: Component<P>, next: P): boolean {
    return differs(this.props as Record<string, unknown>, next as Record<string, unknown>);
  }
  function Memo(this: Component<P>, props: P): VNode<P> {
    this.shouldComponentUpdate = shouldUpdate;
    return createElement(component, props);
  }
  return Memo as unknown as FunctionComponent<P>;
}
