// The versions line under an agent's page.
import type { Agent } from '../../gen/records';
import type { Message } from './descriptors';

type SurfaceVersion = Agent['versions'][number];

export interface VersionsLine {
  parts: Message[];
  /** Some surface reports a newer version. */
  update: boolean;
}

function latestOf(rows: readonly SurfaceVersion[], surface: 'app' | 'cli'): string | null {
  const row = rows.find((v) => v.surface === surface && v.check === 'update-available' && v.latest != null);
  return row?.latest ?? null;
}

function single(version: string | null, latest: string | null): Message {
  if (version !== null) {
    return latest !== null
      ? { key: 'main.version.installedUpdate', params: { version, latest } }
      : { key: 'main.version.installed', params: { version } };
  }
  return latest !== null
    ? { key: 'main.version.installedUnknownUpdate', params: { latest } }
    : { key: 'main.version.installedUnknown', params: {} };
}

/** `rows` are the versions to show (the overview's, with fresher ones merged in by the caller). */
export function versionsLine(
  agent: Pick<Agent, 'installed' | 'surfaces' | 'appVersion' | 'cliVersion' | 'versions'>,
  rows: readonly SurfaceVersion[] = agent.versions,
): VersionsLine {
  const update = rows.some((v) => v.check === 'update-available' && v.latest != null);
  if (!agent.installed) return { parts: [{ key: 'main.version.absent', params: {} }], update };
  const app = latestOf(rows, 'app');
  const cli = latestOf(rows, 'cli');
  if (agent.surfaces.length < 2) {
    const surfaceLatest = agent.surfaces.includes('cli') ? cli : app;
    return { parts: [single(agent.cliVersion ?? agent.appVersion, surfaceLatest)], update };
  }
  const parts: Message[] = [];
  if (agent.appVersion !== null) {
    const version = agent.appVersion;
    parts.push(app !== null ? { key: 'main.version.appUpdate', params: { version, latest: app } } : { key: 'main.version.app', params: { version } });
  }
  if (agent.cliVersion !== null) {
    const version = agent.cliVersion;
    parts.push(cli !== null ? { key: 'main.version.cliUpdate', params: { version, latest: cli } } : { key: 'main.version.cli', params: { version } });
  }
  if (parts.length === 0) parts.push(single(null, app ?? cli));
  return { parts, update };
}
