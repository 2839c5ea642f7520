// Changing an agent's default model or one of its preferences, and telling the user of conflicts.
import { translate } from '../catalog';
import type { Agent, Conflict, PreferenceField, PreferenceOption, SetResult } from '../records';
import { errorText } from './errors';
import { reportFailure, type FlowContext } from './flow';
import type { Outcome } from './run';

/** One line naming every conflicting setting. */
export function conflictText(conflicts: readonly Conflict[]): string {
  return conflicts
    .map((c) =>
      c.reason
        ? translate('config.prefs.conflict.item', { label: c.label, value: c.value, reason: c.reason.text })
        : translate('config.prefs.conflict.itemPlain', { label: c.label, value: c.value }),
    )
    .join(translate('config.prefs.conflict.separator'));
}

/** Toasts the conflicts of a change once; returns them for the configuration section to keep. */
function showConflicts(context: FlowContext, result: SetResult): Conflict[] {
  const conflicts = result.conflicts ?? [];
  if (conflicts.length > 0) {
    context.actions.toast({
      tone: 'warning',
      message: translate('config.prefs.conflict.toast', { detail: conflictText(conflicts) }),
      lasting: true,
    });
  }
  return conflicts;
}

/**
 * What a change reports back to the page: the conflicts to keep (an empty list clears them),
 * or null when the change did not go through.
 */
export type ChangeResult = Conflict[] | null;

function settled(context: FlowContext, outcome: Outcome<SetResult>, success: (value: SetResult) => string): ChangeResult {
  if (!outcome.ok) {
    context.actions.toast({ tone: 'warning', message: errorText(outcome.error) });
    return null;
  }
  context.actions.toast({ tone: 'success', message: success(outcome.value) });
  return showConflicts(context, outcome.value);
}

export async function changeModel(context: FlowContext, agent: Pick<Agent, 'id' | 'name'>, model: string): Promise<ChangeResult> {
  try {
    const outcome = await context.actions.setModel(agent.id, model, { record: false });
    return settled(context, outcome, () => translate('main.toast.modelChanged', { name: agent.name, model }));
  } catch (error) {
    reportFailure(context.actions.toast, 'set model for', agent.id, error);
    return null;
  }
}

export async function changePreference(
  context: FlowContext,
  agent: Pick<Agent, 'id' | 'name'>,
  field: Pick<PreferenceField, 'key' | 'label' | 'applies'>,
  option: Pick<PreferenceOption, 'value' | 'label'>,
): Promise<ChangeResult> {
  try {
    const outcome = await context.actions.setField(agent.id, field.key, option.value, { record: false });
    return settled(context, outcome, (value) =>
      translate('config.prefs.toast.changed', {
        name: agent.name,
        field: field.label,
        value: option.label,
        applies: translate(`config.prefs.applies.${value.applies ?? field.applies}`),
      }),
    );
  } catch (error) {
    reportFailure(context.actions.toast, `set ${field.key} for`, agent.id, error);
    return null;
  }
}
