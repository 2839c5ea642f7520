// The diagnostics report as the page shows it: groups, counts, tags, fix availability and the copied text.
import { apiKeyPrefix } from '../../client/buildSettings';
import { translate, type Message } from '../catalog';
import { agentKind, isAllowed, statusKey } from '../operations/actions';
import { CONNECTION_STATUSES, type Agent, type DoctorCheck, type DoctorReport } from '../records';

export type CheckStatus = 'ok' | 'warn' | 'fail';
export type CheckGroup = 'account' | 'tools' | 'other';

export const CHECK_STATUSES: readonly CheckStatus[] = ['ok', 'warn', 'fail'];
export const CHECK_GROUPS: readonly CheckGroup[] = ['account', 'tools', 'other'];

export const STATUS_ICON: Readonly<Record<CheckStatus, 'check-circle' | 'alert' | 'warning'>> = {
  ok: 'check-circle',
  warn: 'alert',
  fail: 'warning',
};

export interface CheckSection {
  readonly group: CheckGroup;
  readonly title: string;
  readonly checks: readonly DoctorCheck[];
}

/** Checks by group in display order; empty groups and checks of unknown groups are left out. */
export function groupChecks(checks: readonly DoctorCheck[]): CheckSection[] {
  return CHECK_GROUPS.map((group) => ({
    group,
    title: `doctor.group.${group}`,
    checks: checks.filter((check) => check.group === group),
  })).filter((section) => section.checks.length > 0);
}

export type CheckCounts = Readonly<Record<CheckStatus, number>>;

export function countChecks(checks: readonly DoctorCheck[]): CheckCounts {
  const counts = { ok: 0, warn: 0, fail: 0 };
  for (const check of checks) if (check.status in counts) counts[check.status as CheckStatus]++;
  return counts;
}

/** The header's count messages: ok, warn, fail in that order, only those above zero. */
export function countMessages(counts: CheckCounts): { status: CheckStatus; message: Message }[] {
  return CHECK_STATUSES.filter((status) => counts[status] > 0).map((status) => ({
    status,
    message: { key: `doctor.count.${status}`, params: { count: counts[status] } },
  }));
}

/** Problems are the checks that are not ok: what the rail counts. */
export function problemCount(report: Pick<DoctorReport, 'checks'>): number {
  const counts = countChecks(report.checks);
  return counts.warn + counts.fail;
}

const KNOWN_CONNECTIONS: ReadonlySet<string> = new Set(CONNECTION_STATUSES);
const OUTDATED_REASONS: ReadonlySet<string> = new Set(['key', 'login', 'models', 'route']);

export interface CheckTag {
  /** Catalog key of the state. */
  readonly state: string;
  /** Catalog key of the outdated reason, if any. */
  readonly reason: string | null;
}

/** How the check saw its agent, for a check that is not ok and carries a known connection. */
export function checkTag(check: Pick<DoctorCheck, 'status' | 'setup'>): CheckTag | null {
  const setup = check.setup;
  if (check.status === 'ok' || !setup || typeof setup.connection !== 'string' || !KNOWN_CONNECTIONS.has(setup.connection)) return null;
  const kind = agentKind({ connection: setup.connection as Agent['connection'], mode: 'persistent' });
  const reason =
    setup.connection === 'outdated' && typeof setup.outdated === 'string' && OUTDATED_REASONS.has(setup.outdated)
      ? `main.route.gateway.outdated.${setup.outdated}`
      : null;
  return { state: statusKey(kind), reason };
}

/** The agent a check can fix: its agent when it is not ok. */
export function fixTarget(check: Pick<DoctorCheck, 'status' | 'agent'>): string | null {
  return check.status !== 'ok' && typeof check.agent === 'string' && check.agent !== '' ? check.agent : null;
}

export type FixAvailability = 'hidden' | 'busy' | 'ready' | 'disabled';

/**
 * Whether the wrench of an agent's check can be pressed: hidden when the overview does not list
 * the agent, busy while it connects, ready when idle and connecting is allowed.
 */
export function fixAvailability(agent: Pick<Agent, 'connection'> | undefined, operation: string): FixAvailability {
  if (!agent) return 'hidden';
  if (operation === 'connecting') return 'busy';
  if (operation === 'idle' && isAllowed(agent.connection, 'connect')) return 'ready';
  return 'disabled';
}

function setupSuffix(check: DoctorCheck): string {
  const setup = check.setup;
  if (check.status === 'ok' || !setup) return '';
  const connection = String(setup.connection);
  const inner = connection === 'outdated' && typeof setup.outdated === 'string' ? `outdated:${setup.outdated}` : connection;
  return ` (${inner})`;
}

/** The plain-text report for support, before masking. */
export function reportText(report: DoctorReport, t: (key: string) => string = translate): string {
  const lines = [
    t('doctor.report.title'),
    `${t('doctor.report.version')}: ${report.version}`,
    `${t('doctor.report.gateway')}: ${report.gateway}`,
    '',
  ];
  for (const check of report.checks) {
    lines.push(`[${check.status}] ${check.id}${setupSuffix(check)}: ${check.message}`);
    if (check.hint) lines.push(`    ${check.hint}`);
  }
  return lines.join('\n');
}

export const MASKED = '[redacted]';

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/**
 * Masks every API key: the prefix and at least ten key characters, at the start of the text or after
 * a character that is neither a letter nor a digit. The prefix stays so support can see a key was there.
 */
export function maskKeys(text: string, prefix: string = apiKeyPrefix): string {
  const pattern = new RegExp(`(^|[^\\p{L}\\p{N}])${escapeRegExp(prefix)}[A-Za-z0-9_-]{10,}`, 'gu');
  return text.replace(pattern, (_match, before: string) => `${before}${prefix}${MASKED}`);
}

/** The text that goes to the clipboard. */
export function copiedReport(report: DoctorReport, t?: (key: string) => string): string {
  return maskKeys(reportText(report, t));
}
