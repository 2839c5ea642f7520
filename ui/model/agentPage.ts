// The agent page model: everything the agent page draws, computed from one agent and its surroundings.
import type { Agent, Recent } from '../gen/records';
import { agentKind, canOpenTerminal, hasCommandLine, nextStep, statusKey, type AgentKind } from './operations/actions';
import { connectCopy } from './operations/copy';
import { isNodeError } from './operations/errorKinds';
import {
  IDLE,
  isBusy,
  looks,
  operationAction,
  type ActionDescriptor,
  type ActionStatus,
  type Message,
  type OperationView,
} from './agentPage/descriptors';
import {
  codePackageRow,
  installPhase,
  installRows,
  missingPanel,
  uninstallPlans,
  type CodePackageRow,
  type InstallLogView,
  type InstallPhase,
  type InstallRow,
  type MissingPanel,
  type UninstallPlan,
} from './agentPage/installs';
import { recentProjects, type RecentProject, type SessionFolder } from './agentPage/projects';
import { outdatedReason } from './records';
import { routeList, routeName, statusChip, type RouteList, type StatusChip } from './agentPage/routes';
import { versionsLine, type VersionsLine } from './agentPage/versions';

export type { ActionDescriptor, ActionStatus, Message, OperationView } from './agentPage/descriptors';
export type { InstallLogView, InstallPhase, InstallRow, MissingPanel, CodePackageRow, UninstallPlan } from './agentPage/installs';
export type { RecentProject, SessionFolder } from './agentPage/projects';
export type { RouteList, RouteRow, RouteControl, StatusChip } from './agentPage/routes';
export type { VersionsLine } from './agentPage/versions';
export { recentProjects, folderKey } from './agentPage/projects';
export { versionsLine } from './agentPage/versions';
export { operationAction, useRouteAction, blockedReason } from './agentPage/descriptors';
export { installPhase, resumable } from './agentPage/installs';

export interface ProblemStrip {
  tone: 'neutral' | 'warning';
  title: string | null;
  body: Message;
  action: ActionDescriptor | null;
}

export type Block =
  | { kind: 'failure'; error: unknown }
  | { kind: 'node-needed'; error: unknown }
  | { kind: 'strip'; strip: ProblemStrip }
  | { kind: 'installs'; rows: InstallRow[] }
  | { kind: 'routes-problem'; strip: ProblemStrip }
  | { kind: 'launch-card' }
  | { kind: 'third-party'; list: RouteList }
  | { kind: 'routes'; list: RouteList }
  | { kind: 'byok-note' }
  | { kind: 'missing'; panel: MissingPanel }
  | { kind: 'bundled-code'; row: CodePackageRow }
  | { kind: 'what-happens' }
  | { kind: 'changes' }
  | { kind: 'config' }
  | { kind: 'projects' }
  | { kind: 'experimental-note' }
  | { kind: 'versions'; line: VersionsLine };

export type BlockKind = Block['kind'];

export interface AgentPageModel {
  kind: AgentKind;
  chip: StatusChip;
  routeName: string | null;
  header: ActionDescriptor | null;
  blocks: Block[];
  disconnect: ActionDescriptor | null;
  uninstalls: UninstallPlan[];
  more: Array<'usage' | 'reveal'>;
  projects: RecentProject[];
  projectsOpenable: boolean;
  openStatus: ActionStatus;
  model: { value: string | null; changeable: boolean; note: string | null };
}

export interface AgentPageInput {
  agent: Agent;
  /** The agent's operation state; absent means idle. */
  operation?: OperationView | null;
  /** The overview's recent uses (of every agent). */
  recents: readonly Recent[];
  /** The sessions of the agent's loaded sessions list, when one is loaded. */
  sessions?: readonly SessionFolder[] | null;
  gatewayHost: string;
  installLog?: InstallLogView | null;
  signedIn: boolean;
  /** The version rows to show (the overview's merged with a fresher answer); the overview's when absent. */
  versions?: Agent['versions'] | null;
}

function problemStrip(agent: Agent, kind: AgentKind, op: OperationView, signedIn: boolean): ProblemStrip | null {
  const name = agent.name;
  switch (kind) {
    case 'connectable':
      if (!signedIn) return null;
      return {
        tone: 'neutral',
        title: null,
        body: { key: connectCopy(agent.id).intro, params: { name } },
        action: operationAction(agent, op, 'connect', true),
      };
    case 'broken':
      return {
        tone: 'warning',
        title: 'main.repair.title',
        body: { key: agent.connection === 'broken-file' ? 'main.repair.broken-file' : 'main.repair.broken-helper', params: { name } },
        action: operationAction(agent, op, 'repair', true),
      };
    case 'overridden':
      return {
        tone: 'warning',
        title: 'main.overridden.title',
        body: { key: 'main.overridden.body', params: { name } },
        action: operationAction(agent, op, 'reconnect', true),
      };
    case 'outdated':
      return {
        tone: 'warning',
        title: 'main.outdated.title',
        body: { key: `main.outdated.body.${outdatedReason(agent)}`, params: { name } },
        action: operationAction(agent, op, 'update', true),
      };
    case 'unreadable':
      if (agent.problem == null) return null;
      return {
        tone: 'warning',
        title: 'main.unreadable.title',
        body: { key: 'main.unreadable.body', params: { message: agent.problem.message, hint: agent.problem.hint ?? '' } },
        action: null,
      };
    case 'foreign':
      return {
        tone: 'neutral',
        title: 'main.foreign.title',
        body: { key: 'main.foreign.body', params: { name } },
        action: operationAction(agent, op, 'takeover', false),
      };
    case 'unsupported':
      return { tone: 'neutral', title: null, body: { key: 'main.unsupported.body', params: { name } }, action: null };
    default:
      return null;
  }
}

const CONFIG_KINDS = new Set<AgentKind>(['connected', 'standby', 'outdated', 'overridden', 'broken']);

export function agentPageModel(input: AgentPageInput): AgentPageModel {
  const { agent, gatewayHost, signedIn } = input;
  const op = input.operation ?? IDLE;
  const log = input.installLog ?? null;
  const kind = agentKind(agent);
  const step = nextStep(kind);
  const name = agent.name;
  const present = kind !== 'absent' && kind !== 'unsupported';

  const strip = problemStrip(agent, kind, op, signedIn);
  const list = routeList({ agent, kind, op, gatewayHost, signedIn });
  const currentRoute = routeName(agent, kind);

  const phase = installPhase(op);
  const installInputs = { agent, op, phase, log };
  const installs = installRows(installInputs);
  const missing = kind === 'absent' ? missingPanel(installInputs, installs !== null) : null;
  const codeRow = codePackageRow(installInputs);

  const hasApp = agent.appPath != null;
  const hasCli = hasCommandLine(agent);

  let openStatus: ActionStatus = 'ready';
  if (step === 'repair') openStatus = { blocked: 'main.openBlocked' };
  else if (isBusy(op) && op.state !== 'installing') openStatus = { blocked: 'main.disabled.busy' };

  let header: ActionDescriptor | null = null;
  if (present && (hasApp || hasCli)) {
    const openKind = hasApp ? 'open-app' : 'open-terminal';
    header = {
      kind: openKind,
      primary: !(strip?.action?.primary ?? false),
      status: openStatus,
      label: hasApp ? 'main.action.openApp' : 'main.action.openShort',
      ...looks(openKind, name),
    };
  }

  const blocks: Block[] = [];
  if (op.state === 'failed') {
    const shownInInstall = (installs !== null || missing !== null || codeRow?.phase != null) && phase === 'failed';
    if (!shownInInstall) blocks.push({ kind: isNodeError(op.error) ? 'node-needed' : 'failure', error: op.error });
  }
  if (strip !== null) blocks.push({ kind: 'strip', strip });
  const appWay = agent.installs.find((w) => w.surface === 'app');
  const installsFirst = kind !== 'absent' && appWay !== undefined && !appWay.installed;
  if (installs !== null && installsFirst) blocks.push({ kind: 'installs', rows: installs });
  if (present && agent.routesProblem != null) {
    blocks.push({
      kind: 'routes-problem',
      strip: {
        tone: 'warning',
        title: 'main.routesProblem.title',
        body: {
          key: 'main.routesProblem.body',
          params: { message: agent.routesProblem.message, hint: agent.routesProblem.hint ?? '' },
        },
        action: null,
      },
    });
  }
  if (kind === 'launch') blocks.push({ kind: 'launch-card' });
  if (list !== null) blocks.push({ kind: kind === 'launch' ? 'third-party' : 'routes', list });
  const listHasCustom = list?.rows.some((r) => r.id === 'route' || r.id === 'missing') ?? false;
  if (!signedIn && agent.id !== 'workbuddy' && (kind === 'connectable' || kind === 'launch') && !listHasCustom) {
    blocks.push({ kind: 'byok-note' });
  }
  if (missing !== null) blocks.push({ kind: 'missing', panel: missing });
  if (installs !== null && !installsFirst) blocks.push({ kind: 'installs', rows: installs });
  if (codeRow !== null) blocks.push({ kind: 'bundled-code', row: codeRow });
  if (kind === 'connectable') blocks.push({ kind: 'what-happens' });
  if (kind === 'overridden' && !agent.confirms.connect && (signedIn || agent.routeId !== null)) {
    blocks.push({ kind: 'changes' });
  }
  if (agent.configFile != null && CONFIG_KINDS.has(kind)) blocks.push({ kind: 'config' });
  if (present && hasCli) blocks.push({ kind: 'projects' });
  if (agent.experimental) blocks.push({ kind: 'experimental-note' });
  if (agent.installed) blocks.push({ kind: 'versions', line: versionsLine(agent, input.versions ?? agent.versions) });

  const more: Array<'usage' | 'reveal'> = [];
  if (present) more.push('usage');
  if (agent.configFile != null) more.push('reveal');

  return {
    kind,
    chip: statusChip(kind, statusKey(kind), currentRoute),
    routeName: currentRoute,
    header,
    blocks,
    disconnect: operationAction(agent, op, 'disconnect', false),
    uninstalls: uninstallPlans(agent, op),
    more,
    projects: recentProjects(agent.id, input.recents, input.sessions ?? null),
    projectsOpenable: canOpenTerminal(agent) && openStatus === 'ready',
    openStatus,
    model: {
      value: agent.defaultModel,
      changeable: agent.modelSelectable && op.state === 'idle',
      note: connectCopy(agent.id).modelNote,
    },
  };
}

