// The account settings: who is signed in, signing out, and the full clean-up before uninstalling.
import type { JSX } from 'preact';
import { quit } from '../../client/host';
import {
  accountLine,
  cleanupReason,
  EMPTY_PLAN,
  quitAfterCleanup,
  retrySignOut,
  signOutPlan,
  startSignOut,
  type SignOutDeps,
} from '../../model/account';
import type { AppState } from '../../model/appState';
import { translate, translateMessage } from '../../model/catalog';
import { SIGN_OUT_CLOSED, signOutTransition, type SignOutEvent, type SignOutKind, type SignOutState } from '../../model/machines/signOut';
import type { Account } from '../../model/records';
import { createStore, type Store } from '../../model/store';
import { ErrorBanner } from '../atoms/banner';
import { Explained } from '../atoms/explained';
import { Button } from '../atoms/button';
import { IconButton } from '../atoms/iconButton';
import { ListBox, ListRow } from '../atoms/listRow';
import { Pane } from '../atoms/pane';
import { Section } from '../atoms/section';
import { Spinner } from '../atoms/spinner';
import type { ViewApp } from '../app';
import { useSelector, useStore } from '../useStore';
import { SignOutDialog } from './signOutDialog';

// One sign-out machine per window's application, so a running sign-out outlives a redraw of the page.
const machines = new WeakMap<object, Store<SignOutState, SignOutEvent>>();

export function signOutMachineOf(app: object): Store<SignOutState, SignOutEvent> {
  let machine = machines.get(app);
  if (!machine) {
    machine = createStore<SignOutState, SignOutEvent>(SIGN_OUT_CLOSED, signOutTransition);
    machines.set(app, machine);
  }
  return machine;
}

const CLEANUP_REASON_ID = 'settings-cleanup-reason';
const selectOverview = (state: AppState) => state.overview;

function SignInRow({ account, onSignIn, onSignOut }: { account: Account | null; onSignIn: () => void; onSignOut: () => void }): JSX.Element {
  if (account === null) {
    return (
      <ListRow title={translate('settings.account.signedOut')} detail={translate('settings.account.signedOut.detail')}>
        <Button variant="primary" size="small" onClick={onSignIn}>
          {translate('action.signIn')}
        </Button>
      </ListRow>
    );
  }
  const line = accountLine(account);
  return (
    <ListRow title={line.name ?? translate('settings.account.unnamed')} detail={translateMessage(line.detail)}>
      {line.canSignOut && <IconButton icon="log-out" label={translate('settings.logout')} onClick={onSignOut} />}
    </ListRow>
  );
}

export interface AccountSettingsProps {
  app: ViewApp;
  /** Ends the program after a clean-up; the host's quit by default. */
  quitApp?: () => Promise<unknown>;
}

export function AccountSettings({ app, quitApp = quit }: AccountSettingsProps): JSX.Element {
  const overviewState = useSelector(app.store, selectOverview);
  const machine = signOutMachineOf(app);
  const state = useStore(machine);
  const overview = overviewState.status === 'ready' ? overviewState.overview : null;
  const plan = overview ? signOutPlan(overview) : EMPTY_PLAN;
  const deps: SignOutDeps = { disconnect: app.actions.disconnect, logout: app.actions.logout };
  const open = (kind: SignOutKind) => {
    if (machine.getSnapshot().state === 'closed') machine.dispatch({ type: 'open', kind });
  };

  let content: JSX.Element;
  if (overviewState.status === 'failed') {
    content = <ErrorBanner error={overviewState.error} onRetry={() => void app.actions.refresh()} />;
  } else if (overview === null) {
    content = (
      <ListBox>
        <ListRow title={<span class="note">{translate('overview.loading')}</span>}>
          <Spinner silent />
        </ListRow>
      </ListBox>
    );
  } else {
    const reason = cleanupReason(overview);
    const reasonText = reason ? translate(reason) : null;
    content = (
      <>
        <Section title={translate('settings.group.signIn')} id="settings-sign-in">
          <ListBox>
            <SignInRow account={overview.account} onSignIn={() => app.actions.show('login')} onSignOut={() => open('logout')} />
          </ListBox>
        </Section>
        <Section title={translate('settings.group.cleanup')} id="settings-cleanup">
          <ListBox>
            <ListRow title={translate('settings.cleanup')} detail={translate('settings.cleanup.detail')}>
              <Explained reason={reasonText}>
                <Button
                  variant="danger"
                  size="small"
                  disabled={reasonText !== null}
                  aria-describedby={reasonText !== null ? CLEANUP_REASON_ID : undefined}
                  onClick={() => open('cleanup')}
                >
                  {translate('settings.cleanup.action')}
                </Button>
              </Explained>
              {reasonText !== null && (
                <span id={CLEANUP_REASON_ID} class="visually-hidden">
                  {reasonText}
                </span>
              )}
            </ListRow>
          </ListBox>
        </Section>
      </>
    );
  }

  return (
    <Pane
      class="settings settings--account"
      name={translate('settings.account')}
      nameId="settings-name"
      dialogs={
        state.state !== 'closed' && (
          <SignOutDialog
            state={state}
            plan={plan}
            onStart={(choice) => void startSignOut(deps, machine, plan, choice)}
            onRetry={() => void retrySignOut(deps, machine)}
            onClose={() => machine.dispatch({ type: 'close' })}
            onQuit={() => void quitAfterCleanup(quitApp)}
          />
        )
      }
    >
      <div class="screen__stack">{content}</div>
    </Pane>
  );
}
