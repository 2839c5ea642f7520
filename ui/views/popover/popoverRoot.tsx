// The popover window: account line, agents that need attention, the installed agents with one click
// each to open them, and the footer. It tells the host the height it needs and follows the keyboard.
import type { JSX } from 'preact';
import { useCallback, useEffect, useMemo, useRef } from 'preact/hooks';
import { consolePages } from '../../client/buildSettings';
import * as host from '../../client/host';
import { translate } from '../../model/catalog';
import { formatMoney } from '../../model/format';
import type { LoadState } from '../../model/loader';
import { sessionsLoader } from '../../model/overview/answers';
import type { AppState } from '../../model/appState';
import { activate as runActivation, runPlain, type PopoverActionDeps } from '../../model/popover/activate';
import { createHeightReporter } from '../../model/popover/height';
import { keyEffect } from '../../model/popover/keys';
import { popoverModel, type PopoverAction, type PopoverModel } from '../../model/popover/model';
import { createPopoverViewStore, type PopoverViewState, type PopoverViewStore } from '../../model/popover/state';
import { openNeedsSignIn } from '../../model/operations/open';
import { logProblem } from '../../model/problems';
import type { SessionList } from '../../model/records';
import type { ViewApp } from '../app';
import { BrandLogo } from '../atoms/agentIcon';
import { ErrorBanner } from '../atoms/banner';
import { Button } from '../atoms/button';
import { focusables } from '../atoms/dialog';
import { IconButton } from '../atoms/iconButton';
import { openAddress } from '../atoms/link';
import { Spinner } from '../atoms/spinner';
import { useFirstAnswerMark } from '../firstAnswer';
import { useSource, type Source } from '../useSource';
import { useSelector, useStore } from '../useStore';
import { SkipLink } from '../atoms/skipLink';
import { AttentionList, StepFailure, ToolRow } from './rows';

/** The host commands the popover uses. */
export interface PopoverHostCommands {
  showMain(navigation?: unknown): Promise<unknown>;
  quit(): Promise<unknown>;
  hidePopover(): Promise<unknown>;
  sizePopover(height: number): Promise<unknown>;
}

const HOST: PopoverHostCommands = {
  showMain: (navigation) => (navigation === undefined ? host.showMain() : host.showMain(navigation)),
  quit: () => host.quit(),
  hidePopover: () => host.hidePopover(),
  sizePopover: (height) => host.sizePopover(height),
};

const selectOverview = (state: AppState) => state.overview;

// One model per overview value: an unchanged overview hands back the very same model.
const models = new WeakMap<object, PopoverModel>();
function modelOf(overview: Parameters<typeof popoverModel>[0]): PopoverModel {
  let model = models.get(overview);
  if (!model) {
    model = popoverModel(overview);
    models.set(overview, model);
  }
  return model;
}

const NOTHING: Source<LoadState<SessionList>> = { getSnapshot: () => ({ status: 'loading' }), subscribe: () => () => undefined };

export interface PopoverRootProps {
  app: ViewApp;
  /** The popover's own state; the entry hands it the showings of the window. */
  popover?: PopoverViewStore;
  host?: PopoverHostCommands;
}

export function PopoverRoot({ app, popover, host: commands = HOST }: PopoverRootProps): JSX.Element {
  const store = useMemo(() => popover ?? createPopoverViewStore(), [popover]);
  const overview = useSelector(app.store, selectOverview, { beforeFrame: true });
  const view: PopoverViewState = useStore(store);
  const model = overview.status === 'ready' ? modelOf(overview.overview) : null;
  useFirstAnswerMark(overview.status);

  const deps: PopoverActionDeps = useMemo(
    () => ({
      open: (agentId, options) => app.actions.open(agentId, options),
      showMain: (navigation) => commands.showMain(navigation),
      quit: () => commands.quit(),
      needsSignIn: (agentId) => {
        const state = app.store.getSnapshot().overview;
        if (state.status !== 'ready') return false;
        const agent = state.overview.agents.find((item) => item.id === agentId);
        return agent !== undefined && openNeedsSignIn(agent, state.overview.account !== null);
      },
    }),
    [app, commands],
  );
  const activate = useCallback(
    (row: string, name: string, action: PopoverAction) => void runActivation(store, deps, { row, name, action }),
    [store, deps],
  );
  const plain = (action: PopoverAction) => void runPlain(deps, action);

  const panel = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLElement>(null);
  const content = useRef<HTMLDivElement>(null);
  useReportedHeight(panel, body, content, commands);
  useKeyboard(panel, store, commands);
  useShowingReset(store, panel, body);

  // The sessions of the expanded row's agent, loaded while it stays open.
  const expandedRow = model?.rows.find((row) => row.key === view.expanded) ?? null;
  const expandedAgent = expandedRow?.agent.id ?? null;
  const loader = useMemo(() => (expandedAgent === null ? null : sessionsLoader(app, expandedAgent)), [app, expandedAgent]);
  useEffect(() => {
    if (!loader) return;
    loader.start();
    return () => loader.stop();
  }, [loader]);
  const sessions: LoadState<SessionList> = useSource(loader ?? NOTHING);

  return (
    <div class="popover" ref={panel}>
      <SkipLink target="popover-content" />
      <h1 class="visually-hidden">{translate('popover.title')}</h1>
      <div class="popover__top">
        <BrandLogo class="popover__brand" />
        {model && (model.signedIn ? <Balance amount={model.balance} /> : (
          <Button variant="quiet" size="small" onClick={() => plain({ type: 'main', navigation: { view: 'login' } })}>
            {translate('popover.signIn')}
          </Button>
        ))}
      </div>
      <main class="popover__body" id="popover-content" tabIndex={-1} ref={body}>
        <div class="popover__content" ref={content}>
          {overview.status === 'loading' && (
            <div class="popover__waiting" role="status">
              <Spinner large silent />
              <p class="note">{translate('overview.loading')}</p>
            </div>
          )}
          {overview.status === 'failed' && <ErrorBanner error={overview.error} onRetry={() => void app.actions.refresh()} />}
          {model && (
            <>
              <AttentionList entries={model.attention} step={view.step} activate={activate} />
              {model.rows.length === 0 ? (
                <p class="popover__empty note">{translate('popover.tools.empty')}</p>
              ) : (
                <>
                  <ul class="popover__list popover__tools" aria-label={translate('popover.tools')}>
                    {model.rows.map((row) => (
                      <ToolRow
                        key={row.key}
                        row={row}
                        step={view.step}
                        expanded={view.expanded === row.key}
                        sessions={row.key === view.expanded && loader ? sessions : null}
                        activate={activate}
                        toggle={(key) => store.dispatch({ type: 'toggled', row: key })}
                        reloadSessions={() => loader?.reload()}
                      />
                    ))}
                  </ul>
                  <StepFailure step={view.step} keys={model.rows.map((row) => row.key)} />
                </>
              )}
            </>
          )}
        </div>
      </main>
      <nav class="popover__footer" aria-label={translate('popover.footer')}>
        <IconButton icon="window" label={translate('popover.main')} onClick={() => plain({ type: 'main' })} />
        <IconButton icon="gear" label={translate('popover.settings')} onClick={() => plain({ type: 'main', navigation: { view: 'settings' } })} />
        <span class="popover__gap" />
        <IconButton icon="power" label={translate('popover.quit')} onClick={() => plain({ type: 'quit' })} />
      </nav>
    </div>
  );
}

function Balance({ amount }: { amount: number | null }): JSX.Element {
  return (
    <a
      class="popover__balance"
      href={consolePages.wallet}
      rel="noreferrer"
      onClick={(event) => {
        event.preventDefault();
        void openAddress(consolePages.wallet);
      }}
    >
      <span class="popover__balance-label">{translate('balance.label')}</span>
      <span class="popover__amount">{amount === null ? '—' : formatMoney(amount)}</span>
      <span class="popover__top-up">{translate('action.topUp')}</span>
    </a>
  );
}

type Box = { current: HTMLElement | null };

/** Sends the height at which the body needs no scroll bar, on mount and whenever it changes. */
function useReportedHeight(panel: Box, body: Box, content: Box, commands: PopoverHostCommands): void {
  useEffect(() => {
    const reporter = createHeightReporter((height) => commands.sizePopover(height));
    const measure = () => {
      if (!panel.current || !body.current || !content.current) return;
      reporter.report({
        panel: panel.current.getBoundingClientRect().height,
        body: body.current.clientHeight,
        content: content.current.getBoundingClientRect().height,
      });
    };
    measure();
    if (typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(measure);
    for (const box of [panel.current, content.current]) if (box) observer.observe(box);
    return () => observer.disconnect();
  }, [commands]);
}

/** One key-down listener on the window: Escape, the arrows, Home and End. */
function useKeyboard(panel: Box, store: PopoverViewStore, commands: PopoverHostCommands): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const root = panel.current;
      if (!root) return;
      // The skip link is for Tab alone; the arrows walk the popover's own controls.
      const list = focusables(root).filter((element) => !element.classList.contains('skip-link'));
      const expanded = store.getSnapshot().expanded;
      const effect = keyEffect(event, list.length, list.indexOf(document.activeElement as HTMLElement), expanded !== null);
      if (effect === null) return;
      event.preventDefault();
      switch (effect.type) {
        case 'collapse': {
          store.dispatch({ type: 'collapsed' });
          const toggles = Array.from(root.querySelectorAll<HTMLElement>('.popover__toggle'));
          toggles.find((toggle) => toggle.dataset['row'] === expanded)?.focus();
          return;
        }
        case 'hide':
          commands.hidePopover().catch((error: unknown) => logProblem('popover: hide failed', error));
          return;
        case 'focus':
          list[effect.index]?.focus();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [store, commands]);
}

/** Each showing starts clean: no focus inside and the body at its top (the store has reset the rest). */
function useShowingReset(store: PopoverViewStore, panel: Box, body: Box): void {
  useEffect(
    () =>
      store.subscribe((state, previous) => {
        if (state.showings === previous.showings) return;
        const focused = document.activeElement;
        if (focused instanceof HTMLElement && panel.current?.contains(focused)) focused.blur();
        body.current?.scrollTo({ top: 0 });
      }),
    [store],
  );
}
