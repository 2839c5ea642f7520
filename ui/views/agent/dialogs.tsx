// The agent page's dialogs: switch route, sign in first, uninstall, and the confirmation of an intent.
import type { ComponentChildren, JSX } from 'preact';
import type { Agent } from '../../gen/records';
import { translate } from '../../model/catalog';
import type { UninstallPlan } from '../../model/agentPage';
import type { ConfirmationCopy, RouteTarget, SwitchCopy } from '../../model/operations/copy';
import { routeText } from '../../model/operations/switchRoute';
import { AgentIcon } from '../atoms/agentIcon';
import { ConfirmDialog, type ConfirmPoint } from '../atoms/dialog';

export type Pending =
  | null
  | { kind: 'switch'; target: RouteTarget; copy: SwitchCopy; resolve: (confirmed: boolean) => void }
  | { kind: 'sign-in' }
  | { kind: 'uninstall'; plan: UninstallPlan }
  | { kind: 'intent'; copy: ConfirmationCopy; resolve: (confirmed: boolean) => void }
  | { kind: 'model' };

interface DialogBase {
  agent: Agent;
  onCancel: () => void;
  onConfirm: () => void;
}

const icon = (agent: Agent) => <AgentIcon id={agent.id} name={agent.name} size={32} />;

export function SwitchDialog({ agent, target, copy, onCancel, onConfirm }: DialogBase & { target: RouteTarget; copy: SwitchCopy }): JSX.Element {
  const params = { ...copy.params, route: routeText(target) };
  const description = copy.description ? `${copy.description.host} · ${translate(copy.description.sourceKey)}` : undefined;
  return (
    <ConfirmDialog
      icon={icon(agent)}
      title={translate(copy.title, params)}
      description={description}
      points={copy.points.map((point) => ({ title: translate(point.title, params), body: translate(point.body, params) }))}
      confirmLabel={translate(copy.confirm)}
      onCancel={onCancel}
      onConfirm={onConfirm}
    />
  );
}

export function SignInDialog({ agent, onCancel, onConfirm }: DialogBase): JSX.Element {
  return (
    <ConfirmDialog
      icon={icon(agent)}
      title={translate('main.dialog.signIn.title')}
      body={translate('main.dialog.signIn.body', { name: agent.name })}
      confirmLabel={translate('main.dialog.signIn.confirm')}
      onCancel={onCancel}
      onConfirm={onConfirm}
    />
  );
}

const REMOVAL_POINT: Readonly<Record<string, string>> = {
  trash: 'main.dialog.uninstall.trash',
  command: 'main.dialog.uninstall.command',
  settings: 'main.dialog.uninstall.settings',
};

/** The points of the uninstall dialog; the settings way removes nothing itself, so it promises nothing more. */
export function uninstallPoints(plan: UninstallPlan): string[] {
  const points = [REMOVAL_POINT[plan.removal] ?? 'main.dialog.uninstall.command'];
  const viaSettings = plan.removal === 'settings';
  if (plan.disconnects && !viaSettings) points.push('main.dialog.uninstall.disconnect');
  if (plan.leavesConfig && !viaSettings) points.push('main.dialog.uninstall.left');
  points.push('main.dialog.uninstall.kept');
  return points;
}

export function UninstallDialog({ agent, plan, onCancel, onConfirm }: DialogBase & { plan: UninstallPlan }): JSX.Element {
  const params = { name: agent.name, path: plan.surface === 'app' && agent.appPath ? agent.appPath : agent.name };
  const points: ConfirmPoint[] = uninstallPoints(plan).map((key) => ({
    title: translate(`${key}.title`, params),
    body: translate(`${key}.body`, params),
  }));
  const viaSettings = plan.removal === 'settings';
  return (
    <ConfirmDialog
      icon={icon(agent)}
      title={translate(plan.surface === 'app' ? 'main.dialog.uninstall.title.app' : 'main.dialog.uninstall.title.cli', { name: agent.name })}
      points={points}
      confirmLabel={translate(viaSettings ? 'main.dialog.uninstall.open' : 'main.dialog.uninstall.confirm')}
      danger={!viaSettings}
      onCancel={onCancel}
      onConfirm={onConfirm}
    />
  );
}

/** The confirmation of an intent; a connect confirmation embeds the change preview as its children. */
export function IntentDialog({ agent, copy, onCancel, onConfirm, children }: DialogBase & { copy: ConfirmationCopy; children?: ComponentChildren }): JSX.Element {
  const params = { name: agent.name };
  return (
    <ConfirmDialog
      icon={icon(agent)}
      title={translate(copy.title, params)}
      description={translate(copy.description, params)}
      points={copy.points.map((point) => ({
        title: translate(point.title, params),
        body: translate(point.body, params),
        warning: point.warning,
      }))}
      footnote={copy.footnote ? translate(copy.footnote, params) : undefined}
      confirmLabel={translate(copy.confirm, params)}
      onCancel={onCancel}
      onConfirm={onConfirm}
    >
      {children}
    </ConfirmDialog>
  );
}
