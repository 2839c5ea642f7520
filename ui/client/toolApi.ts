// The tool table: one operation per tool command the interface runs, with its exact argument list,
// standard input and time limit.
import type {
  ConfigReport,
  Connect,
  DeleteSessionsResult,
  DisconnectResult,
  DoctorReport,
  InstallEvent,
  InstallResult,
  LoginEvent,
  LoginResult,
  Models,
  Overview,
  Preview,
  RouteList,
  RouteModels,
  RouteProtocol,
  SessionList,
  SetResult,
  SpeedReport,
  UninstallResult,
  Unread,
  Versions,
} from '../gen/records';
import { currentLanguage } from '../model/catalog';
import { isInstallEvent, isLoginEvent } from '../model/records';
import { invoke, listen } from './bridge';
import { InstallTimedOut, ShellError } from './errors';
import { createHold } from './hold';
import { progressProblem } from './shapes';
import { checkedAnswer, createToolClient, progressData, type ToolClient } from './toolClient';

/** Time limit of `delete-sessions`, which may wait on each agent's own delete command. */
export const DELETE_SESSIONS_TIMEOUT_MS = 300_000;

/**
 * Time limit of a speed test: start-up, then 30 s per model measured (the default set counts as two),
 * then a margin for the report.
 */
export function speedTestTimeoutMs(modelCount: number): number {
  return 10_000 + 30_000 * (modelCount === 0 ? 2 : modelCount) + 15_000;
}

export interface RouteDraft {
  protocols: readonly RouteProtocol[];
  name: string;
  url: string;
  models: ReadonlyArray<{ name: string; longContext?: boolean | undefined }>;
}

export interface OpenOptions {
  dir?: string | null | undefined;
  surface?: string | null | undefined;
  session?: string | null | undefined;
  continue?: boolean | undefined;
}

export interface SessionsOptions {
  dir?: string | null | undefined;
  limit?: number | null | undefined;
}

export interface SessionRef {
  id: string;
  dir: string;
}

export interface ToolApi {
  overview(): Promise<Overview>;
  connect(agent: string, route?: string | null): Promise<Connect>;
  routes(): Promise<RouteList>;
  addRoute(route: RouteDraft, key: string): Promise<Unread>;
  removeRoute(name: string): Promise<Unread>;
  fetchRouteModels(address: string, key: string): Promise<RouteModels>;
  setRouteDefault(agent: string, route?: string | null): Promise<Unread>;
  disconnect(agent: string): Promise<DisconnectResult>;
  preview(agent: string): Promise<Preview>;
  config(agent: string): Promise<ConfigReport>;
  set(agent: string, key: string, value: string, dryRun?: boolean): Promise<SetResult>;
  install(agent: string, onEvent: (event: InstallEvent) => void, surface?: string | null): Promise<InstallResult>;
  prepare(agent: string, onEvent: (event: InstallEvent) => void): Promise<InstallResult>;
  uninstall(agent: string, onEvent: (event: InstallEvent) => void, surface?: string | null): Promise<UninstallResult>;
  open(agent: string, options?: OpenOptions): Promise<Unread>;
  sessions(agent: string, options?: SessionsOptions): Promise<SessionList>;
  deleteSessions(agent: string, sessions: readonly SessionRef[]): Promise<DeleteSessionsResult>;
  doctor(): Promise<DoctorReport>;
  models(): Promise<Models>;
  /** Without models the tool tests its default set; the limit defaults to `speedTestTimeoutMs`. */
  speedtest(models?: readonly string[], timeoutMs?: number): Promise<SpeedReport>;
  versions(agent: string): Promise<Versions>;
  loginWithBrowser(onEvent: (event: LoginEvent) => void): Promise<LoginResult>;
  loginWithKey(key: string): Promise<LoginResult>;
  logout(): Promise<Unread>;
}

/** Folder and id flags for a list of sessions; the folder is repeated only when it changes. */
export function dirIdArgs(sessions: readonly SessionRef[]): string[] {
  const args: string[] = [];
  let previous: string | undefined;
  sessions.forEach((session, index) => {
    if (index === 0 || session.dir !== previous) args.push(`--dir=${session.dir}`);
    args.push(`--id=${session.id}`);
    previous = session.dir;
  });
  return args;
}

/** For install and prepare, a run stopped by its limits becomes `InstallTimedOut`; anything else passes. */
export function asInstallTimeout(error: unknown): unknown {
  if (error instanceof ShellError && (error.failure.kind === 'timeout' || error.failure.kind === 'stalled')) {
    return new InstallTimedOut(error.failure.kind, error.failure.seconds);
  }
  return error;
}

function progressHandler<T>(
  args: readonly string[],
  accept: (value: unknown) => value is T,
  onEvent: (event: T) => void,
): (line: string) => void {
  return (line) => {
    const progress = progressData(line);
    if (!progress || !accept(progress.data)) return;
    const problem = progressProblem(args, progress.data);
    if (problem !== null) {
      console.warn('api: skipping a progress record of the wrong shape', problem);
      return;
    }
    onEvent(progress.data);
  };
}

export function createToolApi(client: ToolClient): ToolApi {
  const call = <T>(args: string[], options?: { stdin?: string; timeoutMs?: number }) =>
    client.call(args, options) as Promise<T>;
  const stream = <T>(args: string[], onLine: (line: string) => void) => client.qorStream(args, onLine) as Promise<T>;
  const installStream = async <T>(args: string[], onEvent: (event: InstallEvent) => void): Promise<T> => {
    try {
      return await stream<T>(args, progressHandler(args, isInstallEvent, onEvent));
    } catch (error) {
      throw asInstallTimeout(error);
    }
  };
  const withSurface = (surface: string | null | undefined) => (surface ? [`--surface=${surface}`] : []);

  return {
    overview: () => call(['desktop', 'overview']),
    connect: (agent, route) => call(['desktop', 'connect', agent, ...(route ? [`--route=${route}`] : [])]),
    routes: () => call(['route', '--json']),
    addRoute: (route, key) =>
      call(
        [
          'route',
          'add',
          ...route.protocols,
          '--json',
          `--name=${route.name}`,
          `--url=${route.url}`,
          ...route.models.map((model) => `--model=${model.name}`),
          ...route.models.filter((model) => model.longContext).map((model) => `--long-context=${model.name}`),
        ],
        { stdin: key },
      ),
    removeRoute: (name) => call(['route', 'remove', name, '--json']),
    fetchRouteModels: (address, key) => call(['route', 'models', '--json', `--url=${address}`], { stdin: key }),
    setRouteDefault: (agent, route) => call(['route', 'default', agent, route || 'qor', '--json']),
    disconnect: (agent) => call(['desktop', 'disconnect', agent]),
    preview: (agent) => call(['desktop', 'preview', agent]),
    config: (agent) => call(['desktop', 'config', agent]),
    set: (agent, key, value, dryRun = false) => call(['desktop', 'set', agent, key, value, ...(dryRun ? ['--dry-run'] : [])]),
    install: (agent, onEvent, surface) => installStream(['desktop', 'install', agent, ...withSurface(surface)], onEvent),
    prepare: (agent, onEvent) => installStream(['desktop', 'prepare', agent], onEvent),
    uninstall: (agent, onEvent, surface) => {
      const args = ['desktop', 'uninstall', agent, ...withSurface(surface)];
      return stream<UninstallResult>(args, progressHandler(args, isInstallEvent, onEvent));
    },
    open: (agent, options = {}) =>
      call([
        'desktop',
        'open',
        agent,
        ...(options.dir ? [`--dir=${options.dir}`] : []),
        ...withSurface(options.surface),
        ...(options.session ? [`--session=${options.session}`] : options.continue ? ['--continue'] : []),
      ]),
    sessions: (agent, options = {}) =>
      call([
        'desktop',
        'sessions',
        agent,
        ...(options.dir ? [`--dir=${options.dir}`] : []),
        ...(options.limit !== undefined && options.limit !== null ? [`--limit=${options.limit}`] : []),
      ]),
    deleteSessions: (agent, sessions) =>
      call(['desktop', 'delete-sessions', agent, ...dirIdArgs(sessions)], { timeoutMs: DELETE_SESSIONS_TIMEOUT_MS }),
    doctor: () => call(['desktop', 'doctor']),
    models: () => call(['desktop', 'models']),
    speedtest: (models = [], timeoutMs = speedTestTimeoutMs(models.length)) =>
      call(['desktop', 'speedtest', ...models], { timeoutMs }),
    versions: (agent) => call(['desktop', 'versions', agent]),
    loginWithBrowser: (onEvent) => {
      const args = ['login', '--json'];
      return stream<LoginResult>(args, progressHandler(args, isLoginEvent, onEvent));
    },
    loginWithKey: (key) => call(['login', '--json', '--with-key'], { stdin: key }),
    logout: () => call(['logout', '--json']),
  };
}

/** Holds the tool's runs back while the window draws something more urgent (see `main.tsx`). */
export const toolHold = createHold();

/** The application's one tool api, over the host bridge and the page's language. */
export const toolClient: ToolClient = createToolClient({
  invoke: (command, args) => toolHold.through(() => invoke(command, args)),
  listen,
  language: () => currentLanguage,
  check: checkedAnswer,
});
export const toolApi: ToolApi = createToolApi(toolClient);
