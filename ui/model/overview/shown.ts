// What the pages draw from the overview: which agent is shown, its versions, the diagnostics count.
import type { AppState } from '../appState';
import type { LoadCache } from '../loader';
import type { Agent, DoctorReport, Overview, Recent, SurfaceVersion } from '../records';
import { DOCTOR_KEY } from './answers';

function isLeftOut(agent: Agent): boolean {
  return agent.connection === 'absent' || agent.connection === 'unsupported';
}

/** The agent of the most recent use among the listed agents; the first in the list among equal times. */
export function mostRecentAgent(overview: Overview): Agent | null {
  let best: Recent | null = null;
  for (const recent of overview.recents) {
    if (best !== null && recent.at <= best.at) continue;
    if (overview.agents.some((agent) => agent.id === recent.agent)) best = recent;
  }
  const agentId = best?.agent;
  return agentId === undefined ? null : (overview.agents.find((agent) => agent.id === agentId) ?? null);
}

/** The agent whose page is shown, or null for none (still loading, or the empty state). */
export function shownAgent(state: Pick<AppState, 'overview' | 'selected'>): Agent | null {
  if (state.overview.status !== 'ready') return null;
  const { overview } = state.overview;
  const chosen = state.selected === null ? undefined : overview.agents.find((agent) => agent.id === state.selected);
  if (chosen) return chosen;
  if (overview.agents.every(isLeftOut)) return null;
  return mostRecentAgent(overview) ?? overview.agents[0] ?? null;
}

/**
 * The versions shown for an agent: the overview's fresh rows stay, stale ones give way to the
 * fetched row of the same surface.
 */
export function mergedVersions(
  rows: readonly SurfaceVersion[],
  fetched: readonly SurfaceVersion[] | null | undefined,
): readonly SurfaceVersion[] {
  if (!fetched || fetched.length === 0) return rows;
  return rows.map((row) => (row.fresh ? row : (fetched.find((other) => other.surface === row.surface) ?? row)));
}

/** Checks with status warn or fail in the cached diagnostics report; null when none is cached. */
export function doctorProblemCount(cache: LoadCache): number | null {
  const entry = cache.peek<DoctorReport>(DOCTOR_KEY);
  if (!entry) return null;
  return entry.value.checks.filter((check) => check.status === 'warn' || check.status === 'fail').length;
}
