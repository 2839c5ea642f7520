// The sign-out and clean-up dialog, drawn for every state of the sign-out machine.
import type { JSX } from 'preact';
import type { Agent } from '../../model/records';
import { needingRestart, signOutChoices, type SignOutChoice, type SignOutPlan } from '../../model/account';
import { translate } from '../../model/catalog';
import { stepStatus, type SignOutState, type SignOutStep, type StepStatus } from '../../model/machines/signOut';
import { AgentIcon } from '../atoms/agentIcon';
import { ErrorBanner } from '../atoms/banner';
import { Button } from '../atoms/button';
import { Dialog } from '../atoms/dialog';
import { Icon, type IconName } from '../atoms/icons';
import { Spinner } from '../atoms/spinner';

const STATUS_ICONS: Readonly<Record<Exclude<StepStatus, 'current'>, IconName>> = { done: 'check', failed: 'warning', pending: 'clock' };

const joinNames = (agents: readonly Agent[]) => agents.map((agent) => agent.name).join(translate('signout.separator'));

function Names({ agents }: { agents: readonly Agent[] }): JSX.Element {
  return (
    <ul class="signout__names">
      {agents.map((agent) => (
        <li key={agent.id} class="signout__name">
          <AgentIcon id={agent.id} name={agent.name} size={24} />
          <span>{agent.name}</span>
        </li>
      ))}
    </ul>
  );
}

function Notes({ plan, restart }: { plan: SignOutPlan; restart: boolean }): JSX.Element | null {
  const restarting = restart ? needingRestart(plan) : [];
  if (restarting.length === 0 && plan.foreign.length === 0) return null;
  return (
    <div class="signout__notes">
      {restarting.length > 0 && <p class="note">{translate('signout.restart', { names: joinNames(restarting) })}</p>}
      {plan.foreign.length > 0 && <p class="note">{translate('signout.foreign', { names: joinNames(plan.foreign) })}</p>}
    </div>
  );
}

function stepText(step: SignOutStep): string {
  return step.type === 'disconnect' ? translate('signout.step.disconnect', { name: step.name }) : translate('signout.step.logout');
}

export function StepList({ state }: { state: SignOutState }): JSX.Element | null {
  if (state.state !== 'running' && state.state !== 'failed') return null;
  return (
    <ol class="signout__steps">
      {state.steps.map((step, index) => {
        const status = stepStatus(state, index);
        return (
          <li key={index} class={`signout__step signout__step--${status}`}>
            {status === 'current' ? <Spinner silent /> : <Icon name={STATUS_ICONS[status]} size={16} />}
            <span class="signout__label">{stepText(step)}</span>
            <span class="visually-hidden">{translate(`signout.status.${status}`)}</span>
          </li>
        );
      })}
    </ol>
  );
}

export interface SignOutDialogProps {
  state: SignOutState;
  plan: SignOutPlan;
  onStart: (choice: SignOutChoice) => void;
  onRetry: () => void;
  onClose: () => void;
  onQuit: () => void;
}

export function SignOutDialog({ state, plan, onStart, onRetry, onClose, onQuit }: SignOutDialogProps): JSX.Element | null {
  switch (state.state) {
    case 'closed':
      return null;
    case 'confirming': {
      const count = plan.disconnect.length;
      if (state.kind === 'cleanup') {
        return (
          <Dialog
            class="signout"
            title={translate('signout.cleanup.title')}
            description={translate('signout.cleanup.description')}
            onCancel={onClose}
            actions={
              <Button variant="danger" size="large" onClick={() => onStart('all')}>
                {translate('signout.cleanup.confirm')}
              </Button>
            }
          >
            <div class="signout__body">
              {count > 0 && (
                <>
                  <p>{translate('signout.cleanup.restore', { count })}</p>
                  <Names agents={plan.disconnect} />
                </>
              )}
              <p>{translate('signout.cleanup.login')}</p>
              <Notes plan={plan} restart />
            </div>
          </Dialog>
        );
      }
      const choices = signOutChoices('logout', plan);
      if (!choices.includes('all')) {
        return (
          <Dialog
            class="signout"
            title={translate('signout.logout.title')}
            onCancel={onClose}
            actions={
              <Button variant="primary" size="large" onClick={() => onStart('logout-only')}>
                {translate('signout.logout.confirm')}
              </Button>
            }
          >
            <div class="signout__body">
              <p>{translate('signout.logout.plain')}</p>
              <Notes plan={plan} restart={false} />
            </div>
          </Dialog>
        );
      }
      return (
        <Dialog
          class="signout"
          title={translate('signout.logout.title')}
          onCancel={onClose}
          actions={
            <>
              <Button size="large" onClick={() => onStart('logout-only')}>
                {translate('signout.logout.only')}
              </Button>
              <Button variant="primary" size="large" onClick={() => onStart('all')}>
                {translate('signout.logout.all')}
              </Button>
            </>
          }
        >
          <div class="signout__body">
            <p>{translate('signout.logout.connected', { count })}</p>
            <Names agents={plan.disconnect} />
            <p>{translate('signout.logout.consequence')}</p>
            <Notes plan={plan} restart />
          </div>
        </Dialog>
      );
    }
    case 'running':
      return (
        <Dialog
          class="signout"
          title={translate('signout.running.title')}
          description={translate('signout.running.description')}
          // A half-run sign-out cannot be left: Escape and the backdrop do nothing.
          onCancel={() => undefined}
          cancelReason={translate('signout.running.cannotCancel')}
          actions={
            <Button variant="primary" size="large" busy>
              {translate('signout.working')}
            </Button>
          }
        >
          <StepList state={state} />
        </Dialog>
      );
    case 'failed':
      return (
        <Dialog
          class="signout"
          title={translate('signout.failed.title')}
          description={translate('signout.failed.description')}
          cancelLabel={translate('action.close')}
          onCancel={onClose}
          actions={
            <Button variant="primary" size="large" onClick={onRetry}>
              {translate('action.retry')}
            </Button>
          }
        >
          <StepList state={state} />
          <ErrorBanner error={state.error} />
        </Dialog>
      );
    case 'done':
      return (
        <Dialog
          class="signout"
          title={translate('signout.done.title')}
          cancelLabel={translate('action.close')}
          onCancel={onClose}
          actions={
            <Button variant="primary" size="large" onClick={onQuit}>
              {translate('signout.done.quit')}
            </Button>
          }
        >
          <p class="signout__body">{translate('signout.done.body')}</p>
        </Dialog>
      );
  }
}
