// The change list of a preview, and the places that show it: the pending-changes disclosure and the connect dialog.
import type { JSX } from 'preact';
import { useEffect, useMemo, useState } from 'preact/hooks';
import { translate, translateMessage } from '../../model/catalog';
import { changeList, type ChangeRow, type ChangeSection } from '../../model/config/changeList';
import { groupTitleKey } from '../../model/config/values';
import type { LoadState } from '../../model/loader';
import { hasValue, type Loader } from '../../model/loader';
import { freshPreviewLoader } from '../../model/overview/answers';
import type { Preview } from '../../model/records';
import type { ViewApp } from '../app';
import { ErrorBanner } from '../atoms/banner';
import { Spinner } from '../atoms/spinner';
import { useSource } from '../useSource';

function RowView({ row }: { row: ChangeRow }): JSX.Element {
  return (
    <li class="changes__item" title={row.full}>
      {row.purpose !== '' && <span class="changes__purpose">{row.purpose}</span>}
      <code class="changes__setting selectable">
        {row.key !== null && (
          <>
            <span class="changes__key">{row.key}</span>
            {' = '}
          </>
        )}
        <span class="changes__value">{row.value}</span>
      </code>
    </li>
  );
}

function SectionView({ section }: { section: ChangeSection }): JSX.Element {
  return (
    <div class="changes__section">
      <h3 class={section.warning ? 'changes__title changes__title--warning' : 'changes__title'}>{translateMessage(section.title)}</h3>
      {section.groups.map(({ group, entries }) => (
        <div class="changes__group" key={group}>
          <h4 class="changes__group-name">{translate(groupTitleKey(group))}</h4>
          <ul class="changes__rows">
            {entries.map((row, index) => (
              <RowView key={`${row.key ?? row.full}:${index}`} row={row} />
            ))}
          </ul>
        </div>
      ))}
    </div>
  );
}

/** A ready preview drawn; a malformed one cannot get here, the loader turns it into a failure. */
function ReadyList({ preview }: { preview: Preview }): JSX.Element {
  const list = useMemo(() => changeList(preview), [preview]);
  return (
    <>
      <p class="changes__file selectable" title={list.file}>
        {translateMessage(list.headline)}
      </p>
      {list.sections.map((section) => (
        <SectionView key={section.id} section={section} />
      ))}
    </>
  );
}

export function ChangeList({ state, onRetry }: { state: LoadState<Preview>; onRetry: () => void }): JSX.Element {
  if (state.status === 'failed') {
    return (
      <div class="changes">
        <ErrorBanner error={state.error} onRetry={onRetry} />
      </div>
    );
  }
  if (!hasValue(state)) {
    return (
      <div class="changes">
        <p class="changes__waiting" role="status">
          <Spinner silent />
          {translate('main.changes.loading')}
        </p>
      </div>
    );
  }
  return (
    <div class="changes">
      <ReadyList preview={state.value} />
    </div>
  );
}

/** Runs a loader for as long as the component is shown. */
export function useRunning<T>(loader: Loader<T>): LoadState<T> {
  useEffect(() => {
    loader.start();
    return () => loader.stop();
  }, [loader]);
  return useSource(loader);
}

/** A preview asked anew every time this is built: the pending-changes body and the connect dialog. */
export function FreshChangeList({ app, agentId }: { app: ViewApp; agentId: string }): JSX.Element {
  const loader = useMemo(() => freshPreviewLoader(app, agentId), [app, agentId]);
  const state = useRunning(loader);
  return <ChangeList state={state} onRetry={() => loader.reload()} />;
}

/** The pending changes behind a summary: nothing is loaded until it is opened, and again at every opening. */
export function PendingChanges({ app, agentId }: { app: ViewApp; agentId: string }): JSX.Element {
  const [open, setOpen] = useState(false);
  return (
    <details class="changes-disclosure" onToggle={(event) => setOpen((event.currentTarget as HTMLDetailsElement).open)}>
      <summary class="changes-disclosure__summary">{translate('main.changes.summary')}</summary>
      {open && <FreshChangeList app={app} agentId={agentId} />}
    </details>
  );
}
