// The popover window's root: the agents with their status, sized to what it shows.
import type { JSX } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { sizePopover } from '../../client/host';
import { translate } from '../../model/catalog';
import type { AppState } from '../../model/appState';
import { agentKind, statusKey } from '../../model/operations/actions';
import { logProblem } from '../../model/problems';
import type { ViewApp } from '../app';
import { AgentIcon } from '../atoms/agentIcon';
import { ErrorBanner } from '../atoms/banner';
import { Spinner } from '../atoms/spinner';
import { useSelector } from '../useStore';

const selectOverview = (state: AppState) => state.overview;

/** Tells the host the height the popover needs whenever its content changes size. */
function useReportedHeight(element: { current: HTMLElement | null }): void {
  useEffect(() => {
    const box = element.current;
    if (!box) return;
    let last = -1;
    const report = () => {
      const height = Math.ceil(box.getBoundingClientRect().height);
      if (height === last || height <= 0) return;
      last = height;
      sizePopover(height).catch((error: unknown) => logProblem('popover: could not size the window', error));
    };
    report();
    if (typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(report);
    observer.observe(box);
    return () => observer.disconnect();
  }, []);
}

export function PopoverRoot({ app }: { app: ViewApp }): JSX.Element {
  const overview = useSelector(app.store, selectOverview);
  const root = useRef<HTMLDivElement>(null);
  useReportedHeight(root);
  return (
    <div class="popover" ref={root}>
      <h1 class="popover__title">{translate('popover.title')}</h1>
      {overview.status === 'loading' && (
        <p class="popover__loading subdued" role="status">
          <Spinner silent /> {translate('overview.loading')}
        </p>
      )}
      {overview.status === 'failed' && <ErrorBanner error={overview.error} onRetry={() => void app.actions.refresh()} />}
      {overview.status === 'ready' && (
        <ul class="popover__list">
          {overview.overview.agents.map((agent) => (
            <li class="popover__row" key={agent.id}>
              <AgentIcon id={agent.id} name={agent.name} size={20} />
              <span class="popover__name">{agent.name}</span>
              <span class="popover__status">{translate(statusKey(agentKind(agent)))}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
