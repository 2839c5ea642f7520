// The main shell with the updater: the about section gets its services, the rails their badge.
import type { JSX } from 'preact';
import { knownRelease, UPDATE_IDLE, type UpdateState } from '../../model/machines/update';
import type { ViewApp } from '../app';
import type { LogBook } from '../install/logBook';
import { MainShell } from '../shell/mainShell';
import { useSelector } from '../useStore';
import { AboutContext, type AboutServices } from './services';

const idleStore = { subscribe: () => () => undefined, getSnapshot: (): UpdateState => UPDATE_IDLE };
const releaseKnown = (state: UpdateState) => knownRelease(state) !== null;

export function UpdatedShell({ app, logBook, services }: { app: ViewApp; logBook: LogBook; services: AboutServices }): JSX.Element {
  const known = useSelector(services.updater?.store ?? idleStore, releaseKnown);
  return (
    <AboutContext.Provider value={services}>
      <MainShell app={app} logBook={logBook} updateKnown={known} />
    </AboutContext.Provider>
  );
}
