// Uninstalling one surface of an agent, once the user has confirmed the uninstall dialog.
import { translate } from '../catalog';
import type { Agent, UninstallResult } from '../records';
import type { Surface } from './appActions';
import { reportFailure, type FlowContext } from './flow';
import type { RecordProgress } from './install';
import type { Outcome } from './run';

export function uninstallTrack(surface: Surface): string {
  return `uninstall:${surface}`;
}

/** A failed outcome stays on the agent; a raised error is reported. Never raises. */
export async function uninstallFlow(
  context: FlowContext,
  agent: Pick<Agent, 'id' | 'name'>,
  surface: Surface,
  record: RecordProgress,
): Promise<Outcome<UninstallResult> | null> {
  const { actions } = context;
  const track = uninstallTrack(surface);
  try {
    record(agent.id, track, { type: 'began' });
    const outcome = await actions.uninstall(agent.id, { surface }, (event) => record(agent.id, track, event));
    if (outcome.ok) {
      const name = agent.name;
      if (outcome.value.handoff === 'settings') {
        actions.toast({ tone: 'success', message: translate('main.toast.uninstallSettings', { name }), lasting: true });
      } else {
        const key = outcome.value.disconnected ? 'main.toast.uninstalledReleased' : 'main.toast.uninstalled';
        actions.toast({ tone: 'success', message: translate(key, { name }) });
      }
    }
    return outcome;
  } catch (error) {
    reportFailure(actions.toast, 'uninstall', agent.id, error);
    return null;
  }
}
