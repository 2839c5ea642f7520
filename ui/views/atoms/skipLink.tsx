// The first stop of the keyboard in a window: straight past the navigation to the content.
import type { JSX } from 'preact';
import { translate } from '../../model/catalog';

export function SkipLink({ target }: { target: string }): JSX.Element {
  return (
    <a
      class="skip-link"
      href={`#${target}`}
      onClick={(event) => {
        event.preventDefault();
        document.getElementById(target)?.focus();
      }}
    >
      {translate('main.skipToContent')}
    </a>
  );
}
