// The content of the about section of the settings: the program's version and updates, and the tool's version and place.
import type { JSX } from 'preact';
import { useContext, useEffect, useState } from 'preact/hooks';
import { version } from '../../client/buildSettings';
import { currentLanguage, platform, translate } from '../../model/catalog';
import type { AppState } from '../../model/appState';
import { UPDATE_IDLE, type UpdateState } from '../../model/machines/update';
import { logProblem } from '../../model/problems';
import { channelOf, updateView, type UpdateAction, type UpdateView } from '../../model/updater/display';
import { toolLocation, type ToolFolders } from '../../model/updater/toolLocation';
import type { Updater } from '../../model/updater/updater';
import type { ViewApp } from '../app';
import { Banner } from '../atoms/banner';
import { Button } from '../atoms/button';
import { IconButton } from '../atoms/iconButton';
import type { IconName } from '../atoms/icons';
import { ListBox, ListRow } from '../atoms/listRow';
import { Section } from '../atoms/section';
import { useSelector } from '../useStore';
import { AboutContext, type AboutServices } from './services';

const ICONS: Readonly<Record<UpdateAction, IconName>> = { check: 'refresh', install: 'download', relaunch: 'power' };

const selectToolVersion = (state: AppState) => (state.overview.status === 'ready' ? state.overview.overview.version : null);
const sameState = (state: UpdateState) => state;

function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

/** Something the host answers once per page, kept while the section is shown. */
function useAnswer<T>(ask: (() => Promise<T>) | null, what: string): T | null {
  const [value, setValue] = useState<T | null>(null);
  useEffect(() => {
    if (!ask) return;
    let live = true;
    ask().then(
      (answer) => live && setValue(() => answer),
      (error: unknown) => logProblem(`settings: could not ${what}`, error),
    );
    return () => {
      live = false;
    };
  }, [ask, what]);
  return value;
}

export function AboutPage({ app }: { app: ViewApp }): JSX.Element {
  const services = useContext(AboutContext);
  return (
    <div class="screen__stack">
      <UpdateSection services={services} />
      <VersionsSection app={app} services={services} />
    </div>
  );
}

const idleStore = {
  subscribe: () => () => undefined,
  getSnapshot: () => UPDATE_IDLE,
};

function UpdateSection({ services }: { services: AboutServices | null }): JSX.Element {
  const updater = services?.updater ?? null;
  const state = useSelector(updater?.store ?? idleStore, sameState);
  const endpoint = useAnswer(services ? services.updateEndpoint : null, 'read the update channel');
  const channel = channelOf(endpoint);
  const view = updateView(state, currentLanguage);
  const status = translate(view.status.key, view.status.params);
  return (
    <Section title={translate('update.title')} id="settings-update">
      <ListBox>
        <ListRow
          class="settings__update"
          title={
            <>
              <span class="settings__version selectable">{version}</span>
              {channel && <span class="chip settings__channel">{translate('update.channel', { channel })}</span>}
            </>
          }
          detail={status}
          detailRole="status"
          below={
            view.percent !== null ? (
              <progress class="settings__progress" max={100} value={view.percent} aria-label={status}>
                {`${view.percent}%`}
              </progress>
            ) : undefined
          }
        >
          <UpdateButton view={view} updater={updater} />
        </ListRow>
        {view.notes !== null && (
          <ListRow title={translate('update.notes')} detail={<span class="settings__notes selectable">{view.notes}</span>} />
        )}
      </ListBox>
      {view.error !== null && (
        <div class="settings__notice">
          <Banner tone="warning" title={status} detail={view.error} />
        </div>
      )}
    </Section>
  );
}

function UpdateButton({ view, updater }: { view: UpdateView; updater: Updater | null }): JSX.Element {
  const run = () => {
    if (!updater || view.action === null) return;
    if (view.action === 'check') void updater.check(true);
    else if (view.action === 'install') void updater.install();
    else void updater.relaunch();
  };
  return (
    <Button
      class="settings__update-button"
      variant={view.primary ? 'primary' : undefined}
      icon={view.action === null ? undefined : ICONS[view.action]}
      busy={view.busy}
      disabled={updater === null || view.action === null}
      onClick={run}
    >
      {translate(view.button.key, view.button.params)}
    </Button>
  );
}

function VersionsSection({ app, services }: { app: ViewApp; services: AboutServices | null }): JSX.Element {
  const toolVersion = useSelector(app.store, selectToolVersion);
  const folders = useAnswer<ToolFolders>(services ? services.toolFolders : null, 'find the qor helper');
  const [failure, setFailure] = useState<string | null>(null);
  const location = toolLocation(folders, platform);

  const reveal = async () => {
    setFailure(null);
    if (!services) return;
    try {
      // The folders are asked again: the file is revealed where the host says it is now.
      const full = toolLocation(await services.toolFolders(), platform).full;
      if (full === null) throw new Error('the tool home is unknown');
      await services.reveal(full);
    } catch (error) {
      logProblem('settings: could not reveal the qor helper', error);
      setFailure(errorMessage(error));
    }
  };

  return (
    <Section title={translate('settings.group.versions')} id="settings-versions">
      <ListBox>
        <ListRow title={translate('settings.about.appLabel')}>
          <span class="settings__value selectable">{version}</span>
        </ListRow>
        <ListRow title={translate('settings.about.cliLabel')} detail={location.shown} mono note={translate('settings.about.helper.note')}>
          <span class="settings__value selectable">{toolVersion ?? '—'}</span>
          <IconButton icon="folder" label={translate('settings.about.reveal')} onClick={() => void reveal()} />
        </ListRow>
      </ListBox>
      {failure !== null && (
        <div class="settings__notice">
          <Banner tone="warning" title={translate('settings.about.revealFailed')} detail={failure} />
        </div>
      )}
    </Section>
  );
}
