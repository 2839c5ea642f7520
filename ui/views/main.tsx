// The page's entry: both windows load it and draw the main shell or the popover by their label.
import { render } from 'preact';
import '../assets/app.css';
import { windowLabel } from '../client/bridge';
import {
  checkForUpdate,
  connectProblemLog,
  loadRememberedOverview,
  onChanged,
  onNavigate,
  onPopoverShown,
  onSettings,
  pickFolder,
  relaunch,
  revealPath,
  toolFolders,
  updateEndpoint,
  watchPaths,
} from '../client/host';
import { toolApi, toolHold } from '../client/toolApi';
import { currentLanguage, markDocument, ownTexts, platform } from '../model/catalog';
import { createAgentActions } from '../model/operations/appActions';
import { createPopoverViewStore } from '../model/popover/state';
import { startMainWindow, startPopoverWindow } from '../model/overview/startup';
import { logProblem } from '../model/problems';
import { createUpdater } from '../model/updater/updater';
import { UpdatedShell } from './about/updatedShell';
import type { ViewApp } from './app';
import { createLogBook } from './install/logBook';
import { PopoverRoot } from './popover/popoverRoot';
import { holdUntilDrawn } from './drawnFirst';
import { whenFirstAnswerShown } from './firstAnswer';
import { installDragRegions, installScrollMarker } from './shell/windowChrome';
import { CHINESE_FACES_SCRIPT, type ChineseFaces, loadChineseFaces } from './chineseFaces';
import { whenIdle } from './idle';
import { rehearseFirstView } from './rehearsal';
import { charactersBeyondLatin, layoutStrikeWarmer, FIRST_VIEW_STRIKES, warmStrikes } from './strikes';
import { followTheme } from './theme';

/** How long the first tool run may wait for the window's first frame. */
const FIRST_REFRESH_AT_LATEST_MS = 250;
/** How long the tool's runs and the font sheet may wait for the remembered overview to be shown. */
const DRAWN_AT_LATEST_MS = 250;

function start(): void {
  const label = windowLabel();
  markDocument();
  document.documentElement.dataset['window'] = label;
  if (platform === 'windows') installScrollMarker();
  connectProblemLog();
  followTheme();
  installDragRegions();

  let view;
  let app: ViewApp;
  // Work that would compete with the first answer's frame for the machine waits for this.
  let drawn: Promise<unknown> = Promise.resolve();
  if (label === 'popover') {
    app = startPopoverWindow({ tool: toolApi, host: { onPopoverShown }, extend: createAgentActions }).app;
    const popover = createPopoverViewStore();
    onPopoverShown(() => popover.dispatch({ type: 'shown' })).catch((error: unknown) =>
      logProblem('popover: listening to popover-shown failed', error),
    );
    view = <PopoverRoot app={app} popover={popover} />;
  } else {
    const updater = createUpdater({ facility: { check: checkForUpdate, relaunch } });
    const remembered = loadRememberedOverview();
    drawn = holdUntilDrawn(remembered, toolHold, () => whenFirstAnswerShown(DRAWN_AT_LATEST_MS));
    const main = startMainWindow({
      updater,
      tool: toolApi,
      host: { loadRememberedOverview: () => remembered, watchPaths, onChanged, onNavigate, pickFolder: () => pickFolder() },
      extend: createAgentActions,
      // The remembered overview's frame first; the tool's run would take the cores it needs. A
      // window hidden before its first frame gets no frames, so the run does not wait for one long.
      scheduleFirstRefresh: (refresh) => {
        requestAnimationFrame(() => setTimeout(refresh));
        setTimeout(refresh, FIRST_REFRESH_AT_LATEST_MS);
      },
    });
    app = main.app;
    onSettings(() => main.app.actions.openSettings()).catch((error: unknown) => logProblem('main: listening to settings failed', error));
    const services = { updater, updateEndpoint, toolFolders, reveal: revealPath };
    const logBook = createLogBook();
    view = <UpdatedShell app={app} logBook={logBook} services={services} />;
    // With nothing remembered to show, the window waits for the tool's first run: its idle time
    // compiles the first view's code on a made-up overview, so the answer draws without doing so.
    // (The start-up's own handler of the remembered overview has run by the time this one does.)
    const rehearse = () =>
      whenIdle(() => {
        if (main.app.store.getSnapshot().overview.status !== 'loading') return;
        rehearseFirstView((made) => <UpdatedShell app={made} logBook={logBook} services={services} />).then(
          (drawn) => drawn && performance.mark('qor-rehearsed'),
          (error: unknown) => logProblem('main: rehearsing the first view failed', error),
        );
      });
    remembered.then(rehearse, rehearse);
  }

  document.documentElement.lang = currentLanguage;
  const root = document.getElementById('root');
  if (!root) throw new Error('index.html has no #root');
  // The markup's loading screen gives way to the script's draw, in this task: no frame between.
  root.replaceChildren();
  render(view, root);
  // Font faces load after the first frame, and after the remembered overview's frame has been shown
  // when there is one; until then text is drawn in the fallback face.
  requestAnimationFrame(() => void drawn.then(() => setTimeout(loadFonts)));
}

function loadFonts(): void {
  const own = charactersBeyondLatin(ownTexts(currentLanguage));
  const chinese = loadChineseFaces(own).then((faces) => {
    if (!faces) logProblem('fonts: the Chinese faces could not be read', CHINESE_FACES_SCRIPT);
    return faces;
  });
  const link = document.createElement('link');
  link.rel = 'stylesheet';
  link.href = 'fonts.css';
  link.addEventListener(
    'load',
    () => {
      // The font lists name the page's own faces from now on (tokens.css).
      document.documentElement.dataset['fonts'] = 'declared';
      void warmFaces(chinese, currentLanguage === 'zh' ? own : '');
    },
    { once: true },
  );
  document.head.append(link);
}

/**
 * Fetches the faces the interface draws with as soon as their rules are in, instead of on the first
 * layout that needs them: the first answer then draws in them at once, not in the fallback face
 * first and again when they arrive. In Chinese, that includes the Chinese face's files for the
 * page's own texts (a few per weight: the files hold the most used characters first). Other
 * characters' files still load when text needs them.
 */
async function warmFaces(chinese: Promise<ChineseFaces | null>, own: string): Promise<void> {
  const style = getComputedStyle(document.documentElement);
  const families = { ui: style.getPropertyValue('--font-ui').trim(), mono: style.getPropertyValue('--font-mono').trim() };
  // The Chinese files of its own texts are declared once their list is in.
  if (own) await chinese;
  const faces = [...[400, 500, 600, 700].map((weight) => `${weight} 13px ${families.ui}`), `400 13px ${families.mono}`];
  const loads = faces.map((face) =>
    document.fonts.load(face, `A${own}`).catch((error: unknown) => logProblem(`fonts: loading ${face} failed`, error)),
  );
  // Strikes prepared before their faces are in would be the fallback face's.
  void Promise.all(loads).then(() => {
    warmStrikes(FIRST_VIEW_STRIKES, families, layoutStrikeWarmer(`Ag 09${own.slice(0, 1)}`));
  });
}

start();
