// Action descriptors: every button of the agent page is drawn from one of these.
import type { Agent } from '../../gen/records';
import { isAllowed, toolActionOf, type ActionKind } from '../operations/actions';
import type { RouteTarget } from '../operations/copy';

export type MessageParams = Record<string, string | number>;

export interface Message {
  key: string;
  params: MessageParams;
}

export type ActionStatus = 'ready' | 'running' | { blocked: string };

export type DescriptorKind =
  | ActionKind
  | 'install-surface'
  | 'prepare-code'
  | 'download'
  | 'use-route'
  | 'open-app'
  | 'open-terminal';

export interface ActionDescriptor {
  kind: DescriptorKind;
  primary: boolean;
  status: ActionStatus;
  label: string;
  icon: string;
  tooltip: Message;
  /** `install-surface` only. */
  surface?: 'app' | 'cli';
  /** `download` only. */
  url?: string;
  /** `use-route` only: a route, own, or null for the gateway. */
  route?: RouteTarget;
  /** `use-route` only. */
  quiet?: boolean;
}

/** The per-agent operation state as the page reads it; `error` and `from` only when failed. */
export interface OperationView {
  state: string;
  error?: unknown;
  from?: string;
}

export const IDLE: OperationView = { state: 'idle' };

const BUSY = new Set(['connecting', 'disconnecting', 'installing', 'uninstalling']);

export function isBusy(op: OperationView): boolean {
  return BUSY.has(op.state);
}

export function blockedReason(op: OperationView): string | null {
  if (op.state === 'idle') return null;
  if (op.state === 'failed') return 'main.disabled.failed';
  return 'main.disabled.busy';
}

export function blockedOrReady(op: OperationView): ActionStatus {
  const reason = blockedReason(op);
  return reason === null ? 'ready' : { blocked: reason };
}

const LABELS: Record<ActionKind, [ready: string, running: string]> = {
  connect: ['main.action.connect', 'main.action.connecting'],
  repair: ['main.action.repair', 'main.action.repairing'],
  reconnect: ['main.action.reconnect', 'main.action.connecting'],
  update: ['main.action.update', 'main.action.updating'],
  takeover: ['main.action.takeover', 'main.action.connecting'],
  disconnect: ['main.action.disconnect', 'main.action.disconnecting'],
  install: ['main.action.install', 'main.action.installing'],
};

const LOOKS: Record<Exclude<DescriptorKind, 'use-route'>, [icon: string, tooltip: string]> = {
  'open-app': ['window', 'tip.openApp'],
  'open-terminal': ['terminal', 'tip.openTerminal'],
  connect: ['plug', 'tip.connect'],
  reconnect: ['plug', 'tip.reconnect'],
  takeover: ['plug', 'tip.takeover'],
  repair: ['wrench', 'tip.repair'],
  update: ['refresh', 'tip.update'],
  install: ['download', 'tip.install'],
  'install-surface': ['download', 'tip.install'],
  'prepare-code': ['download', 'tip.prepareCode'],
  download: ['external', 'tip.download'],
  disconnect: ['unplug', 'tip.disconnect'],
};

export function looks(kind: Exclude<DescriptorKind, 'use-route'>, name: string): { icon: string; tooltip: Message } {
  const [icon, tooltip] = LOOKS[kind];
  return { icon, tooltip: { key: tooltip, params: { name } } };
}

const BUSY_OF: Record<string, string> = {
  connect: 'connecting',
  install: 'installing',
  disconnect: 'disconnecting',
};

/** The button of an action kind, or null when the tool would refuse it for the agent's status. */
export function operationAction(
  agent: Pick<Agent, 'name' | 'connection'>,
  op: OperationView,
  kind: ActionKind,
  primary: boolean,
): ActionDescriptor | null {
  const tool = toolActionOf(kind);
  if (!isAllowed(agent.connection, tool)) return null;
  const running = op.state === BUSY_OF[tool];
  const [ready, busy] = LABELS[kind];
  return {
    kind,
    primary,
    status: running ? 'running' : blockedOrReady(op),
    label: running ? busy : ready,
    ...looks(kind, agent.name),
  };
}

export type RouteMode = 'default' | 'switch';

/** The button that moves an agent onto a route (mode switch) or makes it the launch default (mode default). */
export function useRouteAction(
  agent: Pick<Agent, 'name'>,
  op: OperationView,
  target: RouteTarget,
  mode: RouteMode,
  quiet = false,
): ActionDescriptor {
  let icon: string;
  let tooltip: Message;
  if (mode === 'default') {
    icon = 'pin';
    tooltip = { key: 'tip.default', params: { route: target !== null && target !== 'own' ? target.name : '' } };
  } else {
    icon = 'swap';
    if (target === null) tooltip = { key: 'tip.switchGateway', params: { name: agent.name } };
    else if (target === 'own') tooltip = { key: 'tip.switchOwn', params: { name: agent.name } };
    else tooltip = { key: 'tip.switch', params: { name: agent.name, route: target.name } };
  }
  return {
    kind: 'use-route',
    primary: false,
    status: blockedOrReady(op),
    label: mode === 'default' ? 'main.thirdParty.default.use' : 'main.thirdParty.switch.use',
    icon,
    tooltip,
    route: target,
    quiet,
  };
}

export function downloadAction(agent: Pick<Agent, 'name' | 'downloadUrl'>, primary: boolean): ActionDescriptor | null {
  if (agent.downloadUrl == null) return null;
  return {
    kind: 'download',
    primary,
    status: 'ready',
    label: 'main.action.download',
    ...looks('download', agent.name),
    url: agent.downloadUrl,
  };
}
