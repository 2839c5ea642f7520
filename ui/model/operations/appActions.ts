// The store actions that run the tool for agents: operations with a per-agent state, tracked runs
// that can change the overview, and plain reads.
import { InstallFailed, UninstallFailed } from '../../client/errors';
import type { OpenOptions, RouteDraft } from '../../client/toolApi';
import type {
  ConfigReport,
  DisconnectResult,
  DoctorReport,
  InstallEvent,
  InstallResult,
  LoginEvent,
  LoginResult,
  Preview,
  RouteList,
  RouteModels,
  SessionList,
  SetResult,
  UninstallResult,
  Versions,
} from '../records';
import type { AppCore } from '../overview/app';
import { SESSIONS_LIMIT } from '../overview/answers';
import { logProblem } from '../problems';
import { runOperation, type Outcome } from './run';
import { deleteSessions, type ChosenSession, type DeleteReport } from './sessions';

/** Output lines an uninstall failure keeps for its message. */
export const UNINSTALL_OUTPUT_LINES = 40;

export type InstallListener = (event: InstallEvent) => void;
export type Surface = 'app' | 'cli';

interface Recorded {
  /** Keep a failure on the agent until dismissed (default); false when the caller reports it itself. */
  record?: boolean;
}

export interface AgentActions {
  connect(agentId: string, options?: Recorded & { route?: string | null }): Promise<Outcome<unknown>>;
  disconnect(agentId: string, options?: Recorded): Promise<Outcome<DisconnectResult>>;
  setModel(agentId: string, model: string, options?: Recorded): Promise<Outcome<SetResult>>;
  setField(agentId: string, key: string, value: string, options?: Recorded): Promise<Outcome<SetResult>>;
  install(agentId: string, listener: InstallListener, options?: Recorded & { surface?: Surface | null }): Promise<Outcome<InstallResult>>;
  prepare(agentId: string, listener: InstallListener): Promise<Outcome<InstallResult>>;
  uninstall(
    agentId: string,
    options: Recorded & { surface?: Surface | null },
    listener: InstallListener,
  ): Promise<Outcome<UninstallResult>>;
  /** Clears a failure kept on the agent; raises when there is none. */
  dismiss(agentId: string): void;

  open(agentId: string, options?: Pick<OpenOptions, 'surface' | 'dir' | 'session'>): Promise<unknown>;
  loginWithBrowser(listener: (event: LoginEvent) => void): Promise<LoginResult>;
  loginWithKey(key: string): Promise<LoginResult>;
  logout(): Promise<unknown>;
  addRoute(route: RouteDraft, key: string): Promise<unknown>;
  removeRoute(routeId: string): Promise<unknown>;
  setRouteDefault(agentId: string, routeId: string | null): Promise<unknown>;

  sessions(agentId: string): Promise<SessionList>;
  config(agentId: string): Promise<ConfigReport>;
  preview(agentId: string): Promise<Preview>;
  doctor(): Promise<DoctorReport>;
  versions(agentId: string): Promise<Versions>;
  routes(): Promise<RouteList>;
  fetchRouteModels(address: string, key: string): Promise<RouteModels>;
  /** Batched, untracked; never raises. */
  deleteSessions(agentId: string, sessions: readonly ChosenSession[]): Promise<DeleteReport>;
}

// A broken progress display must not cost the run its bookkeeping.
function guarded<E>(listener: (event: E) => void): (event: E) => void {
  return (event) => {
    try {
      listener(event);
    } catch (error) {
      logProblem('operation: a progress listener failed', error);
    }
  };
}

/** Builds the agent actions of a window on top of its core (store, tracking and tool). */
export function createAgentActions(core: Pick<AppCore, 'store' | 'actions' | 'tool'>): AgentActions {
  const { store, tool } = core;
  const track = <T>(run: () => Promise<T>) => core.actions.track(run);
  const operate = <T>(agentId: string, event: 'connect' | 'disconnect' | 'install' | 'uninstall', run: () => Promise<T>, record?: boolean) =>
    runOperation(core, agentId, event, run, record ?? true);

  const installRun = async (run: () => Promise<InstallResult>): Promise<InstallResult> => {
    const answer = await run();
    if (!answer.ok) throw new InstallFailed(answer.exitCode);
    return answer;
  };

  function agentName(agentId: string): string {
    const overview = store.getSnapshot().overview;
    return (overview.status === 'ready' && overview.overview.agents.find((a) => a.id === agentId)?.name) || agentId;
  }

  return {
    connect: (agentId, options = {}) => operate(agentId, 'connect', () => tool.connect(agentId, options.route ?? null), options.record),
    disconnect: (agentId, options = {}) => operate(agentId, 'disconnect', () => tool.disconnect(agentId), options.record),
    setModel: (agentId, model, options = {}) =>
      operate(agentId, 'connect', () => tool.set(agentId, 'model', model), options.record),
    setField: (agentId, key, value, options = {}) =>
      operate(agentId, 'connect', () => tool.set(agentId, key, value), options.record),
    install: (agentId, listener, options = {}) =>
      operate(agentId, 'install', () => installRun(() => tool.install(agentId, guarded(listener), options.surface ?? null)), options.record),
    prepare: (agentId, listener) => operate(agentId, 'install', () => installRun(() => tool.prepare(agentId, guarded(listener)))),
    uninstall: (agentId, options, listener) =>
      operate(
        agentId,
        'uninstall',
        async () => {
          let command: string | null = null;
          const output: string[] = [];
          const forward = guarded(listener);
          const answer = await tool.uninstall(
            agentId,
            (event) => {
              if (event.type === 'started') command = event.command;
              else if (event.type === 'output') {
                output.push(event.line);
                if (output.length > UNINSTALL_OUTPUT_LINES) output.shift();
              }
              forward(event);
            },
            options.surface ?? null,
          );
          if (!answer.ok) {
            throw new UninstallFailed(answer.exitCode, { disconnected: answer.disconnected, command, output });
          }
          return answer;
        },
        options.record,
      ),
    dismiss: (agentId) => store.dispatch({ type: 'operation', agent: agentId, event: 'dismiss' }),

    open: (agentId, options = {}) => track(() => tool.open(agentId, options)),
    loginWithBrowser: (listener) => track(() => tool.loginWithBrowser(listener)),
    loginWithKey: (key) => track(() => tool.loginWithKey(key)),
    logout: () => track(() => tool.logout()),
    addRoute: (route, key) => track(() => tool.addRoute(route, key)),
    removeRoute: (routeId) => track(() => tool.removeRoute(routeId)),
    setRouteDefault: (agentId, routeId) => track(() => tool.setRouteDefault(agentId, routeId)),

    sessions: (agentId) => tool.sessions(agentId, { limit: SESSIONS_LIMIT }),
    config: (agentId) => tool.config(agentId),
    preview: (agentId) => tool.preview(agentId),
    doctor: () => tool.doctor(),
    versions: (agentId) => tool.versions(agentId),
    routes: () => tool.routes(),
    fetchRouteModels: (address, key) => tool.fetchRouteModels(address, key),
    deleteSessions: (agentId, sessions) =>
      deleteSessions({ tool, toast: core.actions.toast }, { id: agentId, name: agentName(agentId) }, sessions),
  };
}

export type { Outcome };
