// The answers that hang off the overview, each cached in the window's LoadCache under its own key.
import type { ToolApi } from '../../client/toolApi';
import type { AppEvent, AppState } from '../appState';
import { createLoader, type LoadCache, type Loader } from '../loader';
import { readConfigReport, readPreview } from '../config/read';
import { hasCommandLine } from '../operations/actions';
import type { Account, Agent, ConfigReport, ConnectionStatus, DoctorReport, Models, Preview, SessionList, Versions } from '../records';
import type { Store } from '../store';

export const MAX_AGE_MS = {
  config: 10_000,
  preview: 10_000,
  sessions: 5_000,
  versions: 600_000,
  doctor: 600_000,
  models: 300_000,
} as const;

/** The sessions list is always asked with this limit. */
export const SESSIONS_LIMIT = 200;

export const DOCTOR_KEY = 'doctor';

export function configKey(agentId: string): string {
  return `config:${agentId}`;
}

export function previewKey(agentId: string): string {
  return `preview:${agentId}`;
}

export function sessionsKey(agentId: string): string {
  return `sessions:${agentId}`;
}

/** A new key arises whenever the installation changes, so no reload is needed. */
export function versionsKey(agent: Pick<Agent, 'id' | 'appPath' | 'appVersion' | 'cliVersion'>): string {
  return `versions:${agent.id}:${agent.appPath !== null ? 1 : 0}:${agent.appVersion ?? ''}:${agent.cliVersion ?? ''}`;
}

export function modelsKey(account: Pick<Account, 'keyPreview'> | null): string {
  return `models:${account?.keyPreview ?? ''}`;
}

const CONFIG_STATUSES: ReadonlySet<ConnectionStatus> = new Set<ConnectionStatus>([
  'connected',
  'connected-edited',
  'standby',
  'outdated',
  'overridden',
  'broken-helper',
  'broken-file',
]);

/** The agent has a connection whose written configuration can be shown. */
export function hasConfig(agent: Pick<Agent, 'configFile' | 'connection'>): boolean {
  return agent.configFile !== null && CONFIG_STATUSES.has(agent.connection);
}

/** The agent can open projects, so its sessions are listed. */
export function canOpenProjects(agent: Pick<Agent, 'connection' | 'surfaces' | 'installed' | 'cliVersion' | 'appPath'>): boolean {
  return agent.connection !== 'absent' && agent.connection !== 'unsupported' && hasCommandLine(agent);
}

/** Some version row of an installed agent is stale and worth asking the tool about. */
export function hasStaleVersions(agent: Pick<Agent, 'installed' | 'versions'>): boolean {
  return (
    agent.installed &&
    agent.versions.some((row) => !row.fresh && row.check !== 'not-installed' && row.check !== 'unsupported')
  );
}

/** What the answer loaders need of a window's application. */
export interface AnswerContext {
  readonly tool: Pick<ToolApi, 'config' | 'preview' | 'sessions' | 'versions' | 'doctor' | 'models'>;
  readonly store: Store<AppState, AppEvent>;
  readonly cache: LoadCache;
  readonly clock: () => number;
  readonly actions: { onRefreshed(listener: () => void): () => void };
}

function currentAgent(context: AnswerContext, agentId: string): Agent | undefined {
  const overview = context.store.getSnapshot().overview;
  return overview.status === 'ready' ? overview.overview.agents.find((agent) => agent.id === agentId) : undefined;
}

/** A loader that also reloads after each overview refresh while it runs and `due` says so. */
function followingRefreshes<T>(context: AnswerContext, loader: Loader<T>, due: () => boolean): Loader<T> {
  let remove: (() => void) | null = null;
  return {
    subscribe: loader.subscribe,
    getSnapshot: loader.getSnapshot,
    reload: loader.reload,
    start() {
      remove ??= context.actions.onRefreshed(() => {
        if (due()) loader.reload();
      });
      loader.start();
    },
    stop() {
      remove?.();
      remove = null;
      loader.stop();
    },
  };
}

export function configLoader(context: AnswerContext, agentId: string): Loader<ConfigReport> {
  const loader = createLoader(() => context.tool.config(agentId).then(readConfigReport), {
    cacheKey: configKey(agentId),
    maxAgeMs: MAX_AGE_MS.config,
    clock: context.clock,
    cache: context.cache,
  });
  return followingRefreshes(context, loader, () => {
    const agent = currentAgent(context, agentId);
    return agent !== undefined && hasConfig(agent);
  });
}

export function previewLoader(context: AnswerContext, agentId: string): Loader<Preview> {
  return createLoader(() => context.tool.preview(agentId).then(readPreview), {
    cacheKey: previewKey(agentId),
    maxAgeMs: MAX_AGE_MS.preview,
    clock: context.clock,
    cache: context.cache,
  });
}

/** A preview asked anew each time it is shown (the pending changes, the connect dialog): never cached. */
export function freshPreviewLoader(context: Pick<AnswerContext, 'tool' | 'cache'>, agentId: string): Loader<Preview> {
  return createLoader(() => context.tool.preview(agentId).then(readPreview), { cache: context.cache });
}

export function sessionsLoader(context: AnswerContext, agentId: string): Loader<SessionList> {
  const loader = createLoader(() => context.tool.sessions(agentId, { limit: SESSIONS_LIMIT }), {
    cacheKey: sessionsKey(agentId),
    maxAgeMs: MAX_AGE_MS.sessions,
    clock: context.clock,
    cache: context.cache,
  });
  return followingRefreshes(context, loader, () => {
    const status = loader.getSnapshot().status;
    return status !== 'loading' && status !== 'reloading';
  });
}

export function versionsLoader(
  context: AnswerContext,
  agent: Pick<Agent, 'id' | 'appPath' | 'appVersion' | 'cliVersion'>,
): Loader<Versions> {
  return createLoader(() => context.tool.versions(agent.id), {
    cacheKey: versionsKey(agent),
    maxAgeMs: MAX_AGE_MS.versions,
    clock: context.clock,
    cache: context.cache,
  });
}

export function doctorLoader(context: AnswerContext): Loader<DoctorReport> {
  return createLoader(() => context.tool.doctor(), {
    cacheKey: DOCTOR_KEY,
    maxAgeMs: MAX_AGE_MS.doctor,
    clock: context.clock,
    cache: context.cache,
  });
}

export function modelsLoader(context: AnswerContext, account: Pick<Account, 'keyPreview'> | null): Loader<Models> {
  return createLoader(() => context.tool.models(), {
    cacheKey: modelsKey(account),
    maxAgeMs: MAX_AGE_MS.models,
    clock: context.clock,
    cache: context.cache,
  });
}
