// Requests from the popover to show something in the main window, and the choose-folder hand-off.
import { canOpenTerminal } from '../operations/actions';
import { errorText } from '../operations/errors';
import { openNeedsSignIn } from '../operations/open';
import { logProblem } from '../problems';
import type { AppCore } from './app';

export type Navigation =
  | { readonly view: 'agent'; readonly agent: string }
  | { readonly view: 'choose-folder'; readonly agent: string }
  | { readonly view: 'settings' }
  | { readonly view: 'login' };

/** The request in a navigate payload, or null when the payload is not one. */
export function parseNavigation(payload: unknown): Navigation | null {
  if (typeof payload !== 'object' || payload === null || Array.isArray(payload)) return null;
  const { view, agent } = payload as { view?: unknown; agent?: unknown };
  switch (view) {
    case 'agent':
    case 'choose-folder':
      return typeof agent === 'string' && agent !== '' ? { view, agent } : null;
    case 'settings':
    case 'login':
      return { view };
    default:
      return null;
  }
}

export interface ChooseFolderDeps {
  /** The host's folder dialog: the chosen folder, or null when cancelled. */
  readonly pickFolder: () => Promise<string | null>;
}

/** A failure of a user flow: logged with the area and the verb, and shown as a warning toast. */
function report(app: AppCore, verb: string, agentId: string, error: unknown): void {
  logProblem(`main: ${verb} ${agentId} failed`, error);
  app.actions.toast({ tone: 'warning', message: errorText(error) });
}

/**
 * Asks for a folder and opens the agent's command line there. An agent that would run on the
 * gateway's account while nobody is signed in leads to the sign-in page instead.
 */
export async function chooseFolder(app: AppCore, agentId: string, deps: ChooseFolderDeps): Promise<void> {
  const overview = app.store.getSnapshot().overview;
  const agent = overview.status === 'ready' ? overview.overview.agents.find((item) => item.id === agentId) : undefined;
  if (agent && openNeedsSignIn(agent, overview.status === 'ready' && overview.overview.account !== null)) {
    app.actions.show('login');
    return;
  }
  let dir: string | null;
  try {
    dir = await deps.pickFolder();
  } catch (error) {
    report(app, 'pick folder for', agentId, error);
    return;
  }
  if (dir === null || dir === '') return;
  try {
    await app.actions.track(() => app.tool.open(agentId, { dir, surface: 'cli' }));
  } catch (error) {
    report(app, 'open', agentId, error);
  }
}

export interface NavigationDeps {
  /** Runs the choose-folder flow for an agent that can open a terminal. */
  readonly chooseFolder: (agentId: string) => unknown;
}

/** Applies a navigate payload to the main window; anything unrecognised is logged and ignored. */
export function applyNavigation(app: AppCore, payload: unknown, deps: NavigationDeps): void {
  const request = parseNavigation(payload);
  if (request === null) {
    logProblem('navigation: unrecognised request from the popover', payload);
    return;
  }
  switch (request.view) {
    case 'agent':
      app.actions.select(request.agent);
      return;
    case 'settings':
      app.actions.openSettings();
      return;
    case 'login':
      app.actions.show('login');
      return;
    case 'choose-folder': {
      app.actions.select(request.agent);
      const overview = app.store.getSnapshot().overview;
      const agent = overview.status === 'ready' ? overview.overview.agents.find((item) => item.id === request.agent) : undefined;
      if (!agent || !canOpenTerminal(agent)) {
        logProblem('hand-off: cannot choose a folder for', request.agent);
        return;
      }
      const agentId = request.agent;
      Promise.resolve()
        .then(() => deps.chooseFolder(agentId))
        .catch((error: unknown) => report(app, 'pick folder for', agentId, error));
    }
  }
}
