// What the tool accepts per connection status, and how pages classify an agent.
import type { Agent } from '../../gen/records';

export type ConnectionStatus = Agent['connection'];

/** The four tool actions the guard checks before any run. */
export type ToolAction = 'connect' | 'disconnect' | 'install' | 'uninstall';

export type AgentKind =
  | 'unsupported'
  | 'absent'
  | 'connectable'
  | 'launch'
  | 'connected'
  | 'standby'
  | 'broken'
  | 'overridden'
  | 'foreign'
  | 'outdated'
  | 'unreadable';

export type NextStep = 'repair' | 'reconnect' | 'update' | 'connect' | 'inspect' | null;

/** Action kinds started from the agent page. */
export type ActionKind = 'connect' | 'reconnect' | 'takeover' | 'repair' | 'update' | 'disconnect' | 'install';

const ALL: readonly ToolAction[] = ['connect', 'disconnect', 'install', 'uninstall'];

const ALLOWED: Record<string, readonly ToolAction[]> = {
  unsupported: [],
  absent: ['install'],
  available: ['connect', 'install', 'uninstall'],
  connected: ALL,
  'connected-edited': ALL,
  'broken-helper': ALL,
  'broken-file': ALL,
  overridden: ALL,
  standby: ALL,
  outdated: ALL,
  foreign: ['connect', 'install', 'uninstall'],
  unreadable: ['uninstall'],
};

/** The tool actions accepted for a connection status; an unknown status accepts none. */
export function allowedActions(status: string): readonly ToolAction[] {
  return Object.prototype.hasOwnProperty.call(ALLOWED, status) ? ALLOWED[status]! : [];
}

export function isAllowed(status: string, action: ToolAction): boolean {
  return allowedActions(status).includes(action);
}

/** Disconnecting puts the agent's own settings back (an overridden file has nothing of ours left to restore). */
export function disconnectRestores(status: string): boolean {
  return isAllowed(status, 'disconnect') && status !== 'overridden';
}

const KIND_OF: Record<string, AgentKind> = {
  unsupported: 'unsupported',
  absent: 'absent',
  connected: 'connected',
  'connected-edited': 'connected',
  standby: 'standby',
  'broken-helper': 'broken',
  'broken-file': 'broken',
  overridden: 'overridden',
  foreign: 'foreign',
  outdated: 'outdated',
  unreadable: 'unreadable',
};

export function agentKind(agent: Pick<Agent, 'connection' | 'mode'>): AgentKind {
  if (agent.connection === 'available') return agent.mode === 'persistent' ? 'connectable' : 'launch';
  // The record list is closed; an unknown status is treated as one we cannot act on.
  return KIND_OF[agent.connection] ?? 'unsupported';
}

const STEP: Record<AgentKind, NextStep> = {
  broken: 'repair',
  overridden: 'reconnect',
  outdated: 'update',
  connectable: 'connect',
  unreadable: 'inspect',
  connected: null,
  standby: null,
  foreign: null,
  launch: null,
  absent: null,
  unsupported: null,
};

const STATUS_KEY: Record<AgentKind, string> = {
  broken: 'status.repair',
  overridden: 'status.overridden',
  outdated: 'status.outdated',
  connectable: 'status.available',
  unreadable: 'status.unreadable',
  connected: 'status.connected',
  standby: 'status.standby',
  foreign: 'status.connected',
  launch: 'status.ready',
  absent: 'status.absent',
  unsupported: 'status.unsupported',
};

export function nextStep(kind: AgentKind): NextStep {
  return STEP[kind];
}

export function statusKey(kind: AgentKind): string {
  return STATUS_KEY[kind];
}

const RAIL_HINT: Readonly<Record<AgentKind, string>> = {
  connected: 'rail.hint.connected',
  foreign: 'rail.hint.foreign',
  standby: 'rail.hint.standby',
  launch: 'rail.hint.ready',
  connectable: 'rail.hint.available',
  broken: 'rail.hint.repair',
  overridden: 'rail.hint.overridden',
  outdated: 'rail.hint.outdated',
  unreadable: 'rail.hint.unreadable',
  absent: 'rail.hint.absent',
  unsupported: 'rail.hint.unsupported',
};

/** The hover hint of an agent's row, in the rail and in the popover alike. */
export function railHintKey(kind: AgentKind): string {
  return RAIL_HINT[kind];
}

type FormFields = Pick<Agent, 'connection' | 'mode' | 'surfaces' | 'installed' | 'cliVersion' | 'appPath'>;

/** A config that needs repair must not be opened: the agent would start half-configured. */
export function mayOpen(agent: Pick<Agent, 'connection' | 'mode'>): boolean {
  return nextStep(agentKind(agent)) !== 'repair';
}

/** The agent has a usable command line (an app-only install with no CLI version does not). */
export function hasCommandLine(agent: Pick<Agent, 'surfaces' | 'installed' | 'cliVersion' | 'appPath'>): boolean {
  return agent.surfaces.includes('cli') && agent.installed && (agent.cliVersion != null || agent.appPath == null);
}

export function canOpenTerminal(agent: FormFields): boolean {
  return mayOpen(agent) && hasCommandLine(agent);
}

/** The tool action an agent-page action kind runs. */
export function toolActionOf(kind: ActionKind): ToolAction {
  if (kind === 'disconnect' || kind === 'install') return kind;
  return 'connect';
}
