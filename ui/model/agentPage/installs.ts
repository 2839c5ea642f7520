// Install rows, the missing panel, the code-package row and the uninstall plans.
import type { Agent } from '../../gen/records';
import { disconnectRestores, isAllowed } from '../operations/actions';
import { errorName, isNodeError } from '../operations/errorKinds';
import {
  blockedOrReady,
  downloadAction,
  looks,
  operationAction,
  type ActionDescriptor,
  type ActionStatus,
  type Message,
  type OperationView,
} from './descriptors';

export type InstallPhase = 'running' | 'failed' | null;

/** What the page needs to know of an agent's install log. */
export interface InstallLogView {
  track: string;
  finished: unknown;
  samples: readonly unknown[];
  floor: number | null;
}

/** Whether the install display holds the operation: running, or failed in a way the install panel explains. */
export function installPhase(op: OperationView): InstallPhase {
  if (op.state === 'installing') return 'running';
  if (op.state !== 'failed' || isNodeError(op.error)) return null;
  const name = errorName(op.error);
  if (op.from === 'installing' || name === 'InstallFailed' || name === 'InstallTimedOut') return 'failed';
  return null;
}

/** An interrupted download that the next attempt continues from where it stopped. */
export function resumable(log: InstallLogView | null): boolean {
  return log !== null && (log.finished === null || log.finished === undefined) && (log.samples.length > 0 || log.floor != null);
}

type Way = Agent['installs'][number];

export interface InstallRow {
  surface: string;
  installed: boolean;
  version: string | null;
  action: ActionDescriptor | null;
  note: string | null;
  phase: InstallPhase;
}

export interface InstallInputs {
  agent: Agent;
  op: OperationView;
  phase: InstallPhase;
  log: InstallLogView | null;
}

function installSurfaceAction(
  input: InstallInputs,
  way: Way,
  rowPhase: InstallPhase,
  primary: boolean,
): ActionDescriptor | null {
  const { agent, op, log } = input;
  if (way.way === 'page') return downloadAction(agent, primary);
  if (way.way === null || !isAllowed(agent.connection, 'install')) return null;
  const status: ActionStatus = rowPhase === 'failed' ? 'ready' : blockedOrReady(op);
  const handoff = way.way === 'handoff';
  const look = looks('install-surface', agent.name);
  return {
    kind: 'install-surface',
    primary,
    status,
    label: handoff ? (resumable(log) ? 'main.action.resume' : 'main.action.fetch') : 'main.action.install',
    icon: look.icon,
    tooltip: handoff ? { key: 'tip.fetch', params: { name: agent.name } } : look.tooltip,
    surface: way.surface === 'app' ? 'app' : 'cli',
  };
}

/** The installs block: one row per way for agents that can be installed more than one way, not all done. */
export function installRows(input: InstallInputs): InstallRow[] | null {
  const { agent, phase, log } = input;
  const ways = agent.installs;
  if (ways.length < 2 || ways.every((w) => w.installed)) return null;

  let phaseSurface: string | null = null;
  // Fetching the code package is shown in its own row, never on an install row.
  if (phase !== null && log?.track !== 'prepare') {
    const track = log?.track;
    if (track === 'install:app' || track === 'install:cli') phaseSurface = track.slice('install:'.length);
    else {
      const open = ways.filter((w) => !w.installed);
      phaseSurface = (open.find((w) => w.way === 'command') ?? open[0])?.surface ?? null;
    }
  }

  return ways.map((way) => {
    const rowPhase = way.surface === phaseSurface ? phase : null;
    const primary = way.surface === 'app' && !agent.installed;
    const action = way.installed || rowPhase === 'running' ? null : installSurfaceAction(input, way, rowPhase, primary);
    return {
      surface: way.surface,
      installed: way.installed,
      version: way.surface === 'app' ? agent.appVersion : agent.cliVersion,
      action,
      note: !way.installed && way.way === null ? 'main.installs.unavailable' : null,
      phase: rowPhase,
    };
  });
}

export interface MissingPanel {
  body: Message;
  action: ActionDescriptor | null;
  phase: InstallPhase;
  launchNote: boolean;
}

export function missingPanel(input: InstallInputs, installsBlock: boolean): MissingPanel {
  const { agent, op, phase, log } = input;
  const name = agent.name;
  if (agent.installs.length >= 2) {
    return { body: { key: 'main.intro.choose', params: { name } }, action: null, phase: null, launchNote: false };
  }
  const fetchable = agent.installable && agent.installs.some((w) => w.surface === 'app' && w.way === 'handoff');
  let action: ActionDescriptor | null = null;
  if (phase !== 'running') {
    if (agent.installable) {
      action = operationAction(agent, op, 'install', true);
      if (action !== null && fetchable) {
        action = {
          ...action,
          label: resumable(log) ? 'main.action.resume' : 'main.action.fetch',
          tooltip: { key: 'tip.fetch', params: { name } },
        };
      }
    } else {
      action = downloadAction(agent, true);
    }
    if (action !== null && phase === 'failed') action = { ...action, status: 'ready' };
  }
  const body = fetchable
    ? 'main.intro.fetchable'
    : agent.installable
      ? 'main.intro.installable'
      : agent.downloadUrl == null
        ? 'main.intro.absent'
        : 'main.intro.download';
  return {
    body: { key: body, params: { name } },
    action,
    phase: installsBlock ? null : phase,
    launchNote: agent.mode === 'launch',
  };
}

export interface CodePackageRow {
  version: string;
  action: ActionDescriptor | null;
  phase: InstallPhase;
}

export function codePackageRow(input: InstallInputs): CodePackageRow | null {
  const { agent, op, phase, log } = input;
  const code = agent.bundledCode;
  if (code == null) return null;
  const rowPhase = log?.track === 'prepare' ? phase : null;
  if (rowPhase === null && code.state !== 'stuck') return null;
  let action: ActionDescriptor | null = null;
  if (rowPhase !== 'running' && isAllowed(agent.connection, 'install')) {
    action = {
      kind: 'prepare-code',
      primary: false,
      status: rowPhase === 'failed' ? 'ready' : blockedOrReady(op),
      label: 'main.action.prepareCode',
      ...looks('prepare-code', agent.name),
    };
  }
  return { version: code.version, action, phase: rowPhase };
}

export interface UninstallPlan {
  surface: string;
  removal: string;
  disconnects: boolean;
  leavesConfig: boolean;
  status: ActionStatus;
}

export function uninstallPlans(agent: Agent, op: OperationView): UninstallPlan[] {
  if (!isAllowed(agent.connection, 'uninstall')) return [];
  const installedCount = agent.installs.filter((w) => w.installed).length;
  const plans: UninstallPlan[] = [];
  for (const way of agent.installs) {
    if (way.removal == null) continue;
    const onlyOne = way.installed && installedCount === 1;
    plans.push({
      surface: way.surface,
      removal: way.removal,
      disconnects: onlyOne && disconnectRestores(agent.connection),
      leavesConfig: onlyOne && agent.connection === 'overridden',
      status: blockedOrReady(op),
    });
  }
  return plans;
}
