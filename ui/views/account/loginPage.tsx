// The sign-in page: through the browser, or with an API key pasted into the form.
import type { JSX } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { consolePages } from '../../client/buildSettings';
import { createSignIn, isSecureAddress, loginLead, type SignIn } from '../../model/account';
import { translate, translateMessage } from '../../model/catalog';
import { mayStartLogin, type LoginState } from '../../model/machines/login';
import type { Account } from '../../model/records';
import { BrandLogo } from '../atoms/agentIcon';
import { ErrorBanner } from '../atoms/banner';
import { Button } from '../atoms/button';
import { IconButton } from '../atoms/iconButton';
import { Link } from '../atoms/link';
import { Spinner } from '../atoms/spinner';
import type { ViewApp } from '../app';
import { useStore } from '../useStore';

export const KEY_INPUT_ID = 'login-key';
export const KEY_ERROR_ID = 'login-key-error';

function WaitingBlock({ url, onLeave }: { url: string | null; onLeave: () => void }): JSX.Element {
  return (
    <div class="login__block">
      <div class="login__waiting" role="status">
        <Spinner silent />
        <span>{translate('login.browser.waiting')}</span>
      </div>
      <p class="note note--small">{translate('login.browser.waitingNote')}</p>
      {url !== null &&
        (isSecureAddress(url) ? (
          <Link href={url}>{translate('login.browser.reopen')}</Link>
        ) : (
          <p class="note note--small login__copy">
            {translate('login.browser.copy')} <code class="login__address selectable">{url}</code>
          </p>
        ))}
      <Button variant="quiet" class="login__leave" onClick={onLeave}>
        {translate('login.browser.useKey')}
      </Button>
    </div>
  );
}

interface KeyFormProps {
  state: LoginState;
  signIn: SignIn;
  /** Take the focus when drawn: the user just left the browser flow for this form. */
  focus: boolean;
  onFocused: () => void;
}

function KeyForm({ state, signIn, focus, onFocused }: KeyFormProps): JSX.Element {
  // The typed key lives only here, and only until it is submitted.
  const [text, setText] = useState('');
  const [shown, setShown] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const submitting = state.state === 'submitting-key';
  const failed = state.state === 'error' && state.source === 'key';

  useEffect(() => {
    if (!focus) return;
    input.current?.focus();
    onFocused();
  }, [focus]);

  const submit = (event: Event) => {
    event.preventDefault();
    if (text.trim() === '' || !mayStartLogin(state)) return;
    const key = text;
    setText('');
    setShown(false);
    if (input.current) input.current.value = '';
    signIn.submitKey(key);
  };

  return (
    <form class="login__block login__form" onSubmit={submit} noValidate>
      <label class="login__label" for={KEY_INPUT_ID}>
        {translate('login.key.label')}
      </label>
      <div class="login__field">
        <input
          ref={input}
          id={KEY_INPUT_ID}
          class="login__input"
          type={shown ? 'text' : 'password'}
          name="qor-api-key"
          placeholder={translate('login.key.placeholder')}
          autocomplete="off"
          autocapitalize="off"
          autocorrect="off"
          spellcheck={false}
          disabled={submitting}
          value={text}
          aria-invalid={failed ? 'true' : undefined}
          aria-describedby={failed ? KEY_ERROR_ID : undefined}
          onInput={(event) => setText((event.currentTarget as HTMLInputElement).value)}
        />
        <IconButton
          icon={shown ? 'eye-off' : 'eye'}
          label={translate('login.key.reveal')}
          pressed={shown}
          aria-controls={KEY_INPUT_ID}
          disabled={submitting}
          onClick={() => setShown((value) => !value)}
        />
      </div>
      <Button type="submit" variant="primary" busy={submitting} disabled={text.trim() === ''}>
        {submitting ? translate('login.key.submitting') : translate('action.signIn')}
      </Button>
      {failed && (
        <div id={KEY_ERROR_ID} class="login__error">
          <ErrorBanner error={state.error} />
        </div>
      )}
      <Link href={consolePages.keys} class="login__console">
        {translate('login.key.console')}
      </Link>
    </form>
  );
}

export interface LoginPageProps {
  app: ViewApp;
  account: Account | null;
}

export function LoginPage({ app, account }: LoginPageProps): JSX.Element {
  const signIn = useMemo(
    () =>
      createSignIn({
        loginWithBrowser: app.actions.loginWithBrowser,
        loginWithKey: app.actions.loginWithKey,
        toast: app.actions.toast,
        show: app.actions.show,
      }),
    [app],
  );
  // Leaving the page forgets a pending browser attempt.
  useEffect(() => () => signIn.dispose(), [signIn]);
  const state = useStore(signIn.store);
  const [focusKey, setFocusKey] = useState(false);

  const leave = () => {
    if (state.state !== 'waiting-browser') return;
    setFocusKey(true);
    signIn.leaveBrowser();
  };

  return (
    <div class="screen login">
      <div class="login__card">
        <div class="login__head">
          <BrandLogo class="login__brand" height={28} />
          <h1 class="login__title">{translate('login.title')}</h1>
          <p class="login__lead">{translateMessage(loginLead(account))}</p>
        </div>
        {state.state === 'waiting-browser' ? (
          <WaitingBlock url={state.url} onLeave={leave} />
        ) : (
          <>
            <div class="login__block">
              <Button variant="primary" size="large" disabled={!mayStartLogin(state)} onClick={() => signIn.startBrowser()}>
                {translate('login.browser.action')}
              </Button>
              <p class="note note--small">{translate('login.browser.note')}</p>
              {state.state === 'error' && state.source === 'browser' && <ErrorBanner error={state.error} />}
            </div>
            <div class="login__or" role="separator">
              <span>{translate('login.or')}</span>
            </div>
            <KeyForm state={state} signIn={signIn} focus={focusKey} onFocused={() => setFocusKey(false)} />
          </>
        )}
        <p class="note note--small login__reuse">{translate('login.reuse')}</p>
      </div>
    </div>
  );
}
