// The main window: its root states, the rail beside the page, shortcuts and the toast region.
import type { JSX } from 'preact';
import { useCallback, useEffect, useReducer, useRef } from 'preact/hooks';
import { platform, translate } from '../../model/catalog';
import type { AppState } from '../../model/appState';
import { shownAgent } from '../../model/overview/shown';
import { AboutPage } from '../about/aboutPage';
import { AgentPage } from '../agent/agentPage';
import { DoctorPage } from '../diagnostics/doctorPage';
import { useDoctorProblems } from '../diagnostics/problemCount';
import { ModelsPage } from '../models/modelsPage';
import type { ViewApp } from '../app';
import { ErrorBanner } from '../atoms/banner';
import { EmptyState } from '../atoms/emptyState';
import { TitleBar, DRAG_REGION } from '../atoms/pane';
import { SkipLink } from '../atoms/skipLink';
import { Spinner } from '../atoms/spinner';
import { Toasts } from '../atoms/toasts';
import type { LogBook } from '../install/logBook';
import { SettingsFrame, ToolPageFrame } from '../pages/frames';
import { RoutesPage } from '../settings/routesPage';
import { useFirstAnswerMark } from '../firstAnswer';
import { useSelector } from '../useStore';
import { useSource } from '../useSource';
import { chooseAccountBanner, usableBalance } from './account';
import { LoginPage } from '../account/loginPage';
import { UsagePage } from '../account/usagePage';
import { AccountSettings } from '../settings/accountSettings';
import { GeneralSettings } from '../settings/generalSettings';
import { AccountBannerView } from './accountBannerView';
import { AgentsRail, SettingsRail } from './rail';
import {
  initialRailLayout,
  isCollapsed,
  railTransition,
  readRailPreference,
  rememberRailPreference,
  type RailEvent,
  type RailLayout,
} from './railLayout';
import { overlayOpen, shortcutAction } from './shortcuts';

export interface MainShellProps {
  app: ViewApp;
  logBook: LogBook;
  /** The updater knows a release (the settings badge). */
  updateKnown?: boolean;
}

const selectStatus = (state: AppState) => state.overview.status;
const selectToasts = (state: AppState) => state.toasts;
const selectError = (state: AppState) => (state.overview.status === 'failed' ? state.overview.error : null);

export function MainShell({ app, logBook, updateKnown = false }: MainShellProps): JSX.Element {
  const status = useSelector(app.store, selectStatus, { beforeFrame: true });
  const toasts = useSelector(app.store, selectToasts);
  useFirstAnswerMark(status);
  return (
    <>
      {status === 'loading' && <LoadingScreen />}
      {status === 'failed' && <FailedScreen app={app} />}
      {status === 'ready' && <Layout app={app} logBook={logBook} updateKnown={updateKnown} />}
      <Toasts toasts={toasts} onDismiss={app.actions.dismissToast} />
    </>
  );
}

function LoadingScreen(): JSX.Element {
  return (
    <div class="root-screen">
      <TitleBar />
      <div class="screen screen--centered">
        <Spinner large silent />
        <p class="subdued" role="status">
          {translate('overview.loading')}
        </p>
      </div>
    </div>
  );
}

function FailedScreen({ app }: { app: ViewApp }): JSX.Element {
  const error = useSelector(app.store, selectError);
  return (
    <div class="root-screen">
      <TitleBar />
      <div class="screen">
        <ErrorBanner error={error} onRetry={() => void app.actions.refresh()} />
      </div>
    </div>
  );
}

function currentWidth(): number | null {
  return typeof window === 'undefined' || typeof window.innerWidth !== 'number' ? null : window.innerWidth;
}

/** The rail layout, kept by the shell; the preference is remembered whenever it changes. */
export function useRailLayout(): [RailLayout, (event: RailEvent) => void] {
  const [layout, send] = useReducer(railTransition, undefined, () => initialRailLayout(readRailPreference(), currentWidth()));
  const stored = useRef(layout.preference);
  useEffect(() => {
    if (stored.current === layout.preference) return;
    stored.current = layout.preference;
    rememberRailPreference(layout.preference);
  }, [layout.preference]);
  useEffect(() => {
    const onResize = () => send({ type: 'resized', width: currentWidth() });
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return [layout, send];
}

/** One key listener on the window for the main window's shortcuts. */
export function useShortcuts(app: ViewApp, toggleRail: () => void): void {
  const toggle = useRef(toggleRail);
  toggle.current = toggleRail;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = shortcutAction(event, {
        platform,
        settingsOpen: app.store.getSnapshot().settings !== null,
        overlayOpen: overlayOpen(),
      });
      if (!action) return;
      event.preventDefault();
      if (action === 'toggle-rail') toggle.current();
      else app.actions.closeSettings();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [app]);
}

const selectSettings = (state: AppState) => state.settings;
const selectView = (state: AppState) => state.view;
const selectOverview = (state: AppState) => (state.overview.status === 'ready' ? state.overview.overview : null);

function Layout({ app, logBook, updateKnown }: Required<MainShellProps>): JSX.Element | null {
  const [rail, sendRail] = useRailLayout();
  const toggleRail = useCallback(() => sendRail({ type: 'toggled' }), [sendRail]);
  useShortcuts(app, toggleRail);
  const settings = useSelector(app.store, selectSettings);
  const view = useSelector(app.store, selectView);
  const overview = useSelector(app.store, selectOverview);
  const agent = useSelector(app.store, shownAgent);
  const logs = useSource(logBook);
  const doctorProblems = useDoctorProblems(app.cache);
  if (!overview) return null;
  const collapsed = isCollapsed(rail);
  const banner = settings === null ? chooseAccountBanner(overview) : null;
  const balance = overview.account ? usableBalance(overview.account) : null;

  let page: JSX.Element;
  if (settings === 'general') page = <GeneralSettings />;
  else if (settings === 'account') page = <AccountSettings app={app} />;
  else if (settings === 'routes') page = <SettingsFrame section="routes"><RoutesPage app={app} /></SettingsFrame>;
  else if (settings === 'about') page = <SettingsFrame section="about"><AboutPage app={app} /></SettingsFrame>;
  else if (settings !== null) page = <SettingsFrame section={settings} />;
  else if (view === 'doctor') page = <DoctorPage app={app} />;
  else if (view === 'models') page = <ModelsPage app={app} />;
  else if (view === 'login') page = <LoginPage app={app} account={overview.account} />;
  else if (view === 'usage') page = <UsagePage account={overview.account} onShow={app.actions.show} />;
  else if (view !== 'agent') page = <ToolPageFrame view={view} />;
  else if (agent) page = <AgentPage key={agent.id} app={app} agent={agent} log={logs.get(agent.id) ?? null} record={logBook.record} />;
  else
    page = (
      <div class="screen">
        <EmptyState title={translate('main.empty.title')} body={translate('main.empty.body')} />
      </div>
    );

  return (
    <div class="main">
      <SkipLink target="main-content" />
      {settings !== null ? (
        <SettingsRail
          section={settings}
          collapsed={collapsed}
          updateKnown={updateKnown}
          onToggle={toggleRail}
          onOpen={app.actions.openSettings}
          onBack={app.actions.closeSettings}
        />
      ) : (
        <AgentsRail
          agents={overview.agents}
          currentAgent={agent?.id ?? null}
          view={view}
          collapsed={collapsed}
          doctorProblems={doctorProblems}
          balance={balance}
          updateKnown={updateKnown}
          onToggle={toggleRail}
          onSelect={app.actions.select}
          onShow={app.actions.show}
          onSettings={() => app.actions.openSettings()}
        />
      )}
      <div class="main__content">
        {banner && (
          <div class="main__banner" {...DRAG_REGION}>
            <AccountBannerView banner={banner} onShow={app.actions.show} onRefresh={() => void app.actions.refresh()} />
          </div>
        )}
        <main class="main__view" id="main-content" tabIndex={-1}>
          {page}
        </main>
      </div>
    </div>
  );
}
