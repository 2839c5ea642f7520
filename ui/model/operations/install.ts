// Installing an agent or its code package, resuming interrupted downloads from where they stopped.
import { translate } from '../catalog';
import type { Agent, InstallEvent, InstallResult } from '../records';
import { logProblem } from '../problems';
import type { Surface } from './appActions';
import { isResumableInstallError } from './errorKinds';
import { reportFailure, type FlowContext } from './flow';
import type { Outcome } from './run';

/** The progress log's own marker that a run begins (before its first attempt). */
export interface BeganEvent {
  type: 'began';
}

export type ProgressEvent = InstallEvent | BeganEvent;

/** Feeds the agent's install log: agent id, track of the run, one event. */
export type RecordProgress = (agentId: string, track: string, event: ProgressEvent) => void;

export type InstallTarget = { prepare: true } | { prepare?: false; surface?: Surface | null };

export function installTrack(target: InstallTarget): string {
  if (target.prepare) return 'prepare';
  return target.surface ? `install:${target.surface}` : 'install';
}

/** Attempts in a row without a new byte after which resuming is pointless. */
export const MAX_STALE_ATTEMPTS = 2;

const HANDOFF_TOASTS: Record<string, { key: string; lasting: boolean }> = {
  installer: { key: 'main.toast.installerOpened', lasting: true },
  app: { key: 'main.toast.appRevealed', lasting: true },
  page: { key: 'main.toast.downloadPageOpened', lasting: false },
};

/**
 * Runs an install (or prepare) and resumes it while each failed attempt is resumable and brings new
 * bytes; gives up after two attempts in a row without new bytes, or at once when nothing was ever
 * received. A final failure stays on the agent. Raises only what the operation guard raises.
 */
export async function installWithResume(
  context: FlowContext,
  agent: Pick<Agent, 'id' | 'name'>,
  target: InstallTarget,
  record: RecordProgress,
): Promise<Outcome<InstallResult>> {
  const { actions } = context;
  const track = installTrack(target);
  record(agent.id, track, { type: 'began' });
  let most = 0;
  let stale = 0;
  for (;;) {
    let attemptMost = 0;
    const listener = (event: InstallEvent) => {
      if (event.type === 'progress' && typeof event.received === 'number' && event.received > attemptMost) {
        attemptMost = event.received;
      }
      record(agent.id, track, event);
    };
    const outcome = target.prepare
      ? await actions.prepare(agent.id, listener)
      : await actions.install(agent.id, listener, { surface: target.surface ?? null });

    if (outcome.ok) {
      if (target.prepare) {
        actions.toast({ tone: 'success', message: translate('main.toast.codePrepared', { name: agent.name }), lasting: true });
      } else {
        const handoff = outcome.value.handoff ? HANDOFF_TOASTS[outcome.value.handoff] : undefined;
        actions.toast({
          tone: 'success',
          message: translate(handoff?.key ?? 'main.toast.installed', { name: agent.name }),
          ...(handoff?.lasting ? { lasting: true } : {}),
        });
      }
      return outcome;
    }

    if (attemptMost > most) {
      most = attemptMost;
      stale = 0;
    } else {
      stale++;
    }
    if (!isResumableInstallError(outcome.error) || most === 0 || stale >= MAX_STALE_ATTEMPTS) return outcome;
    logProblem(`main: install ${agent.id} interrupted, resuming`, outcome.error);
    actions.dismiss(agent.id);
  }
}

/**
 * Install or prepare from the page: a failure still shown is cleared first. Never raises; a raised
 * error is reported with the verb install or prepare.
 */
export async function startInstall(
  context: FlowContext,
  agent: Pick<Agent, 'id' | 'name'>,
  target: InstallTarget,
  record: RecordProgress,
): Promise<Outcome<InstallResult> | null> {
  try {
    if (context.operationState(agent.id) === 'failed') context.actions.dismiss(agent.id);
    return await installWithResume(context, agent, target, record);
  } catch (error) {
    reportFailure(context.actions.toast, target.prepare ? 'prepare' : 'install', agent.id, error);
    return null;
  }
}
