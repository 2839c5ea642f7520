// Deleting chosen sessions in batches, and telling the user what became of them.
import type { SessionRef, ToolApi } from '../../client/toolApi';
import type { ToastInput } from '../appState';
import { pluralKey, translate } from '../catalog';
import type { DeleteOutcome } from '../records';
import { logProblem } from '../problems';
import { errorText } from './errors';

export const DELETE_BATCH = 10;

export interface ChosenSession extends SessionRef {
  title?: string | null;
}

export interface DeleteFailure {
  id: string;
  title: string | null;
  reason: string;
}

export interface DeleteReport {
  deleted: number;
  /** Already gone before the tool looked. */
  gone: number;
  failures: DeleteFailure[];
  /** Whether a failed batch stopped the run, and its error. */
  halted: boolean;
  stopped: unknown;
}

export interface DeleteContext {
  readonly tool: Pick<ToolApi, 'deleteSessions'>;
  readonly toast: (toast: ToastInput) => void;
}

/** Sorts each chosen session into deleted, gone or failed with a reason. */
export function deleteOutcomes(
  chosen: readonly ChosenSession[],
  results: readonly DeleteOutcome[],
  unanswered: ReadonlyMap<string, 'unknown-result' | 'not-sent'>,
): Omit<DeleteReport, 'halted' | 'stopped'> {
  let deleted = 0;
  let gone = 0;
  const failures: DeleteFailure[] = [];
  for (const session of chosen) {
    const title = session.title ?? null;
    const local = unanswered.get(session.id);
    if (local) {
      failures.push({ id: session.id, title, reason: local });
      continue;
    }
    const result = results.find((r) => r.id === session.id);
    if (!result) failures.push({ id: session.id, title, reason: 'unknown-result' });
    else if (result.status === 'deleted') deleted++;
    else if (result.status === 'not-found') gone++;
    else failures.push({ id: session.id, title, reason: result.reason ?? 'unspecified' });
  }
  return { deleted, gone, failures };
}

function everyUnknown(chosen: readonly ChosenSession[], stopped: unknown): DeleteReport {
  return {
    deleted: 0,
    gone: 0,
    failures: chosen.map((s) => ({ id: s.id, title: s.title ?? null, reason: 'unknown-result' })),
    halted: true,
    stopped,
  };
}

/**
 * Deletes the chosen sessions ten at a time, in order. A batch that fails stops the run: its sessions
 * end with an unknown result and the later ones are never sent. Never raises.
 */
export async function deleteSessions(
  context: DeleteContext,
  agent: { id: string; name: string },
  chosen: readonly ChosenSession[],
): Promise<DeleteReport> {
  try {
    const results: DeleteOutcome[] = [];
    const unanswered = new Map<string, 'unknown-result' | 'not-sent'>();
    let halted = false;
    let stopped: unknown = null;
    for (let start = 0; start < chosen.length; start += DELETE_BATCH) {
      const batch = chosen.slice(start, start + DELETE_BATCH);
      try {
        const answer = await context.tool.deleteSessions(
          agent.id,
          batch.map((s) => ({ id: s.id, dir: s.dir })),
        );
        results.push(...answer.results);
      } catch (error) {
        logProblem(`actions: delete sessions ${agent.id} stopped`, error);
        halted = true;
        stopped = error;
        for (const s of batch) unanswered.set(s.id, 'unknown-result');
        for (const s of chosen.slice(start + DELETE_BATCH)) unanswered.set(s.id, 'not-sent');
        break;
      }
    }

    const report: DeleteReport = { ...deleteOutcomes(chosen, results, unanswered), halted, stopped };
    if (halted) {
      context.toast({ tone: 'warning', message: errorText(stopped) });
    } else if (report.failures.length > 0) {
      context.toast({
        tone: 'warning',
        message: translate(pluralKey('main.delete.toast.partial', chosen.length), {
          failed: report.failures.length,
          total: chosen.length,
        }),
      });
    } else if (report.deleted === 0) {
      context.toast({ tone: 'warning', message: translate('main.delete.toast.gone') });
    } else {
      context.toast({
        tone: 'success',
        message: translate(pluralKey('main.delete.toast.deleted', report.deleted), { count: report.deleted, name: agent.name }),
      });
    }
    return report;
  } catch (error) {
    logProblem(`main: delete sessions ${agent.id} failed`, error);
    try {
      context.toast({ tone: 'warning', message: errorText(error) });
    } catch {
      // Nothing more can be told; the failures below still reach the selection.
    }
    return everyUnknown(chosen, error);
  }
}
