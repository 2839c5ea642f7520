// Runtime companions of the generated record types: the closed sets the interface walks through,
// and the few readings of a record that several modules share.
import type {
  Agent,
  AgentMode,
  Applies,
  ConnectionStatus,
  InstallEvent,
  InstallStage,
  LoginEvent,
  RouteProtocol,
  SpeedResult,
} from '../gen/records';

export type * from '../gen/records';

/** The twelve connection statuses, in the order used wherever all of them are listed. */
export const CONNECTION_STATUSES = [
  'unsupported',
  'absent',
  'available',
  'connected',
  'connected-edited',
  'broken-helper',
  'broken-file',
  'overridden',
  'foreign',
  'standby',
  'outdated',
  'unreadable',
] as const satisfies readonly ConnectionStatus[];

/** Statuses that count as connected for the account banners. */
export const CONNECTED_STATUSES = ['connected', 'connected-edited', 'foreign', 'outdated'] as const satisfies readonly ConnectionStatus[];

/** Statuses under which an agent's preferences may be changed. */
export const PREFERENCE_STATUSES = ['connected', 'connected-edited'] as const satisfies readonly ConnectionStatus[];

export const AGENT_MODES = ['persistent', 'launch'] as const satisfies readonly AgentMode[];

/** Agent ids with their own logo and copy; any other id is a valid agent with the generic treatment. */
export const KNOWN_AGENT_IDS = [
  'claude-code',
  'claude-desktop',
  'codex',
  'copilot',
  'grok',
  'hermes',
  'kilo',
  'opencode',
  'pi',
  'qwen',
  'workbuddy',
] as const;
export type KnownAgentId = (typeof KNOWN_AGENT_IDS)[number];

/** Setting groups in display order; a row of any other group is left out of the grouped view. */
export const SETTING_GROUPS = ['gateway', 'key', 'cleared', 'model', 'catalog', 'session', 'profile', 'preference'] as const;
export type SettingGroup = (typeof SETTING_GROUPS)[number];

export const APPLIES_VALUES = ['immediate', 'new-session', 'no-restart', 'restart'] as const satisfies readonly Applies[];
export const INSTALL_STAGES = ['download', 'check', 'unpack', 'verify', 'reveal'] as const satisfies readonly InstallStage[];
export const ROUTE_PROTOCOLS = ['anthropic', 'responses', 'chat'] as const satisfies readonly RouteProtocol[];
export const DOCTOR_GROUPS = ['account', 'tools', 'other'] as const;

/** Error codes of error envelopes that the interface treats specially; every other code is shown generically. */
export const ERROR_CODES = {
  keyMalformed: 'QOR_KEY_MALFORMED',
  keyInvalid: 'QOR_KEY_INVALID',
  installDownloadFailed: 'QOR_INSTALL_DOWNLOAD_FAILED',
  installNoNpm: 'QOR_INSTALL_NO_NPM',
  usage: 'QOR_USAGE',
  rateLimited: 'QOR_RATE_LIMITED',
  speedtestTimeout: 'QOR_SPEEDTEST_TIMEOUT',
  speedtestUnsupported: 'QOR_SPEEDTEST_UNSUPPORTED',
} as const;

/** Reason codes of a failed session deletion that the interface adds to the tool's own. */
export const LOCAL_DELETE_REASONS = ['unknown-result', 'not-sent', 'unspecified'] as const;

/** The disconnect note that is not shown as a toast. */
export const CLAUDE_SESSIONS_NOTE = 'setup.note.claudeSessions';

// Compile-time check that the list above names every status exactly once.
type Missing = Exclude<ConnectionStatus, (typeof CONNECTION_STATUSES)[number]>;
const allStatusesListed: Missing extends never ? true : never = true;
void allStatusesListed;

export function isConnectionStatus(value: unknown): value is ConnectionStatus {
  return typeof value === 'string' && (CONNECTION_STATUSES as readonly string[]).includes(value);
}

export function isKnownAgentId(id: string): id is KnownAgentId {
  return (KNOWN_AGENT_IDS as readonly string[]).includes(id);
}

export function isSettingGroup(group: string): group is SettingGroup {
  return (SETTING_GROUPS as readonly string[]).includes(group);
}

/** Connected as far as the account banners are concerned. */
export function countsAsConnected(status: ConnectionStatus): boolean {
  return (CONNECTED_STATUSES as readonly string[]).includes(status);
}

export function preferencesEditable(status: ConnectionStatus): boolean {
  return (PREFERENCE_STATUSES as readonly string[]).includes(status);
}

/** Why an outdated connection is outdated; the tool may leave it null, which reads as the model list. */
export function outdatedReason(agent: Pick<Agent, 'outdated'>): 'key' | 'login' | 'models' | 'route' {
  return agent.outdated ?? 'models';
}

/** A progress record of an install, prepare or uninstall: any object with a text `type`. */
export function isInstallEvent(value: unknown): value is InstallEvent {
  return isObject(value) && typeof value.type === 'string';
}

/** A progress record of the browser sign-in: any object with a text `event`. */
export function isLoginEvent(value: unknown): value is LoginEvent {
  return isObject(value) && typeof value.event === 'string';
}

/** A speed result counts as measured when it is ok or carries no error. */
export function isMeasured(result: Pick<SpeedResult, 'ok' | 'error'>): boolean {
  return result.ok || result.error === undefined;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** An agent record: quiet defaults for everything but who it is and how it is connected. */
export function agentRecord(fields: Partial<Agent> & Pick<Agent, 'id' | 'name' | 'connection'>): Agent {
  return {
    mode: 'persistent',
    configFile: null,
    installed: true,
    installable: true,
    downloadUrl: null,
    appPath: null,
    appVersion: null,
    cliVersion: null,
    surfaces: ['cli'],
    installs: [],
    bundledCode: null,
    versions: [],
    experimental: false,
    routeId: null,
    routes: [],
    routesProblem: null,
    standby: false,
    defaultModel: null,
    modelSelectable: false,
    confirms: { connect: false, disconnect: false },
    restartRequired: false,
    outdated: null,
    problem: null,
    ...fields,
  };
}
