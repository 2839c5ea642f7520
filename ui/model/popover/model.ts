// What the popover shows, derived from the overview: the account line, the agents that need
// attention, one row per installed agent with what a click on it does, and a row's project choices.
import { usableBalance } from '../../views/shell/account';
import { recentProjects, type RecentProject } from '../agentPage/projects';
import type { Navigation } from '../overview/navigation';
import { agentKind, canOpenTerminal, nextStep, railHintKey, statusKey, type AgentKind, type NextStep } from '../operations/actions';
import type { Agent, Overview, SessionList } from '../records';
import { folderResume } from './folderResume';

export interface OpenOptions {
  readonly surface: 'app' | 'cli';
  readonly dir?: string;
  readonly session?: string;
}

export type PopoverAction =
  | { readonly type: 'open'; readonly agent: string; readonly options: OpenOptions }
  | { readonly type: 'main'; readonly navigation?: Navigation }
  | { readonly type: 'quit' };

export interface AttentionEntry {
  readonly key: string;
  readonly agent: Agent;
  /** Message key of the status label. */
  readonly status: string;
  readonly action: PopoverAction;
}

export type Plan =
  | { readonly kind: 'app' }
  | { readonly kind: 'project'; readonly dir: string; readonly name: string }
  | { readonly kind: 'choose' }
  | { readonly kind: 'connect' }
  | { readonly kind: 'blocked' };

export type Choice = { readonly kind: 'choose' } | { readonly kind: 'projects'; readonly projects: readonly RecentProject[] } | null;

export interface RowMark {
  /** Null when the row shows no mark. */
  readonly kind: 'dot' | 'action' | null;
  /** Message keys: the rail's hover hint and the status label. */
  readonly hint: string;
  readonly status: string;
}

export interface PopoverRow {
  readonly key: string;
  readonly agent: Agent;
  readonly mark: RowMark;
  readonly plan: Plan;
  readonly choice: Choice;
}

export interface PopoverModel {
  readonly signedIn: boolean;
  /** The usable balance; null when signed out or unknown. */
  readonly balance: number | null;
  readonly attention: readonly AttentionEntry[];
  readonly rows: readonly PopoverRow[];
}

const ATTENTION: ReadonlySet<NextStep> = new Set<NextStep>(['repair', 'reconnect', 'update', 'inspect']);

const DOTTED: ReadonlySet<AgentKind> = new Set<AgentKind>(['broken', 'overridden', 'outdated', 'unreadable']);

/** The rail's order: desktop apps first, experimental agents last, otherwise as listed. */
export function railOrder(agents: readonly Agent[]): Agent[] {
  const rank = (agent: Agent) => (agent.experimental ? 2 : agent.surfaces.includes('desktop') ? 0 : 1);
  return agents
    .map((agent, index) => ({ agent, index }))
    .sort((a, b) => rank(a.agent) - rank(b.agent) || a.index - b.index)
    .map((entry) => entry.agent);
}

export const rowKey = (agentId: string) => `agent:${agentId}`;
export const attentionKey = (agentId: string) => `attention:${agentId}`;
export const choicesId = (agentId: string) => `choices-${agentId}`;

export function rowPlan(agent: Agent, projects: readonly RecentProject[]): { plan: Plan; choice: Choice } {
  const step = nextStep(agentKind(agent));
  if (step === 'repair') return { plan: { kind: 'blocked' }, choice: null };
  if (step === 'connect') return { plan: { kind: 'connect' }, choice: null };
  const latest = projects[0];
  if (agent.appPath != null) {
    let choice: Choice = null;
    if (canOpenTerminal(agent)) choice = latest === undefined ? { kind: 'choose' } : { kind: 'projects', projects };
    return { plan: { kind: 'app' }, choice };
  }
  if (latest === undefined) return { plan: { kind: 'choose' }, choice: null };
  return { plan: { kind: 'project', dir: latest.dir, name: latest.name }, choice: { kind: 'projects', projects } };
}

/** What a click on a row does; a blocked row does nothing. */
export function planAction(agentId: string, plan: Plan): PopoverAction | null {
  switch (plan.kind) {
    case 'app':
      return { type: 'open', agent: agentId, options: { surface: 'app' } };
    case 'project':
      return { type: 'open', agent: agentId, options: { surface: 'cli', dir: plan.dir } };
    case 'choose':
      return chooseFolderAction(agentId);
    case 'connect':
      return { type: 'main', navigation: { view: 'agent', agent: agentId } };
    case 'blocked':
      return null;
  }
}

export function chooseFolderAction(agentId: string): PopoverAction {
  return { type: 'main', navigation: { view: 'choose-folder', agent: agentId } };
}

function rowMark(kind: AgentKind, plan: Plan): RowMark {
  const markKind = plan.kind === 'connect' ? 'action' : DOTTED.has(kind) ? 'dot' : null;
  return { kind: markKind, hint: railHintKey(kind), status: statusKey(kind) };
}

export function popoverModel(overview: Pick<Overview, 'agents' | 'account' | 'recents'>): PopoverModel {
  const agents = railOrder(overview.agents);
  const attention: AttentionEntry[] = [];
  const rows: PopoverRow[] = [];
  for (const agent of agents) {
    const kind = agentKind(agent);
    if (ATTENTION.has(nextStep(kind))) {
      attention.push({
        key: attentionKey(agent.id),
        agent,
        status: statusKey(kind),
        action: { type: 'main', navigation: { view: 'agent', agent: agent.id } },
      });
    }
    if (!agent.installed || kind === 'unsupported') continue;
    const { plan, choice } = rowPlan(agent, recentProjects(agent.id, overview.recents, null));
    rows.push({ key: rowKey(agent.id), agent, mark: rowMark(kind, plan), plan, choice });
  }
  const account = overview.account;
  return {
    signedIn: account !== null,
    balance: account === null ? null : usableBalance(account),
    attention,
    rows,
  };
}

export interface ProjectChoice {
  /** The folder, or `choose` for the closing item. */
  readonly key: string;
  readonly project: RecentProject | null;
  readonly action: PopoverAction;
  /** The last session, continued by `action`; `fresh` opens the folder without it. */
  readonly resume?: { readonly title: string | null };
  readonly fresh?: PopoverAction;
}

export const CHOOSE_KEY = 'choose';

/**
 * The choices of an expanded row: each recent project, continuing its last session when the list
 * has one that resumes in place, then another folder. `sessions` is null while unknown.
 */
export function projectChoices(agentId: string, projects: readonly RecentProject[], sessions: SessionList | null): ProjectChoice[] {
  const items: ProjectChoice[] = projects.map((project) => {
    const open: PopoverAction = { type: 'open', agent: agentId, options: { surface: 'cli', dir: project.dir } };
    const last = folderResume(sessions, project.dir);
    if (last?.kind !== 'session') return { key: project.dir, project, action: open };
    return {
      key: project.dir,
      project,
      action: { type: 'open', agent: agentId, options: { surface: 'cli', dir: project.dir, session: last.id } },
      resume: { title: last.title },
      fresh: open,
    };
  });
  items.push({ key: CHOOSE_KEY, project: null, action: chooseFolderAction(agentId) });
  return items;
}

/** The entry or row a key names, for naming the agent in a failure. */
export function findByKey(model: PopoverModel, key: string): AttentionEntry | PopoverRow | undefined {
  return model.attention.find((entry) => entry.key === key) ?? model.rows.find((row) => row.key === key);
}
