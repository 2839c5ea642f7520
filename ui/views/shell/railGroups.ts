// The agents rail's groups and, per agent kind, its mark, hint and dimming.
import type { Agent } from '../../gen/records';
import { railHintKey, type AgentKind } from '../../model/operations/actions';

export type GroupId = 'installed' | 'missing';

export interface RailGroup {
  readonly id: GroupId;
  readonly agents: readonly Agent[];
}

function rank(agent: Agent): number {
  if (agent.experimental) return 2;
  return agent.surfaces.includes('desktop') ? 0 : 1;
}

/** Installed agents, then the rest; in each, desktop apps first, experimental ones last, else overview order. */
export function railGroups(agents: readonly Agent[]): RailGroup[] {
  // One pass into a bucket per group and rank keeps overview order within each, without a sort.
  const buckets: Agent[][][] = [
    [[], [], []],
    [[], [], []],
  ];
  for (const agent of agents) buckets[agent.installed ? 0 : 1]![rank(agent)]!.push(agent);
  const groups: RailGroup[] = [
    { id: 'installed', agents: buckets[0]!.flat() },
    { id: 'missing', agents: buckets[1]!.flat() },
  ];
  return groups.filter((group) => group.agents.length > 0);
}

export interface RowLook {
  readonly dot: boolean;
  readonly hint: string;
  readonly dimmed: boolean;
}

const DOTTED = new Set<AgentKind>(['broken', 'overridden', 'outdated', 'unreadable']);
const DIMMED = new Set<AgentKind>(['absent', 'unsupported']);

export function rowLook(kind: AgentKind): RowLook {
  return { dot: DOTTED.has(kind), hint: railHintKey(kind), dimmed: DIMMED.has(kind) };
}
