// Switching the route an agent uses: the gateway, a custom route or its own settings.
import { translate } from '../catalog';
import type { Agent } from '../records';
import { routeLabel, standbyCopy, switchCopy, type RouteTarget, type SwitchCopy } from './copy';
import { reportFailure, type FlowContext } from './flow';

type AgentFields = Pick<Agent, 'id' | 'name' | 'mode' | 'confirms' | 'restartRequired'>;

export type SwitchPlan = { step: 'sign-in' } | { step: 'confirm'; copy: SwitchCopy } | { step: 'run' };

export function planSwitch(agent: AgentFields, target: RouteTarget, signedIn: boolean): SwitchPlan {
  if (!signedIn && target === null) return { step: 'sign-in' };
  if (agent.mode !== 'launch' && agent.confirms.connect) return { step: 'confirm', copy: switchCopy(agent, target) };
  return { step: 'run' };
}

/** The route's display name for the dialogs and toasts. */
export function routeText(target: RouteTarget): string {
  const label = routeLabel(target);
  return 'key' in label ? translate(label.key) : label.text;
}

export class NoOwnSettings extends Error {
  override readonly name = 'NoOwnSettings';
  constructor(readonly agentId: string) {
    super(`${agentId} is started through the tool and has no settings of its own to switch back to`);
  }
}

/** Performs the switch and toasts it. Never raises; a failed connect stays on the agent. */
export async function performSwitch(context: FlowContext, agent: AgentFields, target: RouteTarget): Promise<boolean> {
  const { actions } = context;
  const params = { name: agent.name, route: routeText(target) };
  try {
    if (agent.mode === 'launch') {
      if (target === 'own') throw new NoOwnSettings(agent.id);
      await actions.setRouteDefault(agent.id, target === null ? null : target.id);
      actions.toast({ tone: 'success', message: translate('main.toast.routeDefault', params) });
      return true;
    }
    const route = target === 'own' ? 'own' : target === null ? 'qor' : target.id;
    const outcome = await actions.connect(agent.id, { route });
    if (!outcome.ok) return false;
    const key = target === 'own' ? standbyCopy(agent.id).ownToast : 'main.toast.routeSwitched';
    actions.toast({ tone: 'success', message: translate(key, params) });
    return true;
  } catch (error) {
    reportFailure(actions.toast, 'switch route for', agent.id, error);
    return false;
  }
}

export interface SwitchDialogs {
  signIn(): void;
  confirm(copy: SwitchCopy, target: RouteTarget): Promise<boolean>;
}

/** Pressing a route control on the agent page. */
export async function switchRoute(
  context: FlowContext,
  agent: AgentFields,
  target: RouteTarget,
  dialogs: SwitchDialogs,
): Promise<void> {
  const plan = planSwitch(agent, target, context.signedIn());
  if (plan.step === 'sign-in') {
    dialogs.signIn();
    return;
  }
  if (plan.step === 'confirm' && !(await dialogs.confirm(plan.copy, target))) return;
  await performSwitch(context, agent, target);
}
