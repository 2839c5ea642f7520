import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { answers, overviews } from '../../tests/fixtures';
import { gate, startHarness, stopHarness, type Harness } from '../operations/harness.testing';
import { createSignIn, isSecureAddress, type SignIn } from './signIn';

const KEY = 'qk-live-0123456789abcdef';
const URL = answers.loginEvents[0]!.url;

describe('signing in', () => {
  let h: Harness;
  let signIn: SignIn;
  beforeEach(async () => {
    h = await startHarness(overviews.signedOut);
    h.app.actions.show('login');
    signIn = createSignIn(h.app.actions);
  });
  afterEach(() => stopHarness());

  const view = () => h.app.store.getSnapshot().view;
  const messages = () => h.toasts().map((toast) => [toast.tone, toast.message]);

  it('through the browser: one attempt for two quick presses, the address, then the toast and the agent view', async () => {
    const held = gate();
    h.bridge.answer(['login', '--json'], { data: answers.loginResult, progress: answers.loginEvents, until: held.promise });
    expect(signIn.startBrowser()).toBe(true);
    expect(signIn.startBrowser()).toBe(false);
    expect(signIn.store.getSnapshot()).toEqual({ state: 'waiting-browser', attempt: 1, url: null });
    held.open();
    await signIn.settled();
    expect(h.runs()).toEqual([['login', '--json']]);
    expect(signIn.store.getSnapshot().state).toBe('idle');
    expect(messages()).toEqual([['success', 'Signed in to QorAI']]);
    expect(view()).toBe('agent');
    // The tracked run reloads the overview after it.
    expect(h.reloads()).toBe(2);
  });

  it('keeps the address the tool reports while waiting', async () => {
    const held = gate();
    h.bridge.answer(['login', '--json'], (_args, call) => {
      // Print the address first, then wait for the test to let the run end.
      const id = call.args.id as string;
      queueMicrotask(() => h.bridge.emit('qor://line', { id, line: JSON.stringify({ ok: true, protocol: 11, data: answers.loginEvents[0] }) }));
      return { data: answers.loginResult, until: held.promise };
    });
    signIn.startBrowser();
    await expect.poll(() => signIn.store.getSnapshot()).toEqual({ state: 'waiting-browser', attempt: 1, url: URL });
    held.open();
    await signIn.settled();
  });

  it('ignores a late browser success after the user left for the key form: no toast, no page switch', async () => {
    const held = gate();
    h.bridge.answer(['login', '--json'], { data: answers.loginResult, until: held.promise });
    signIn.startBrowser();
    expect(signIn.leaveBrowser()).toBe(true);
    expect(signIn.store.getSnapshot().state).toBe('idle');
    held.open();
    await signIn.settled();
    expect(signIn.store.getSnapshot().state).toBe('idle');
    expect(h.toasts()).toEqual([]);
    expect(view()).toBe('login');
  });

  it('shows a browser failure and lets either way start again', async () => {
    h.bridge.answer(['login', '--json'], { error: { code: 'LOGIN_DENIED', message: 'The authorization was denied' } });
    signIn.startBrowser();
    await signIn.settled();
    const state = signIn.store.getSnapshot();
    expect(state.state === 'error' && state.source).toBe('browser');
    expect(h.problems.map((p) => p.what)).toEqual(['login: browser sign-in failed']);
    expect(signIn.submitKey(KEY)).toBe(true);
    await signIn.settled();
  });

  it('sends the trimmed key on standard input only, and warns when the environment key wins', async () => {
    h.bridge.answer(['login', '--json', '--with-key'], { data: answers.loginResultEnvOverride });
    expect(signIn.submitKey(`  ${KEY}\n`)).toBe(true);
    expect(signIn.store.getSnapshot().state).toBe('submitting-key');
    await signIn.settled();
    const runs = h.bridge.callsOf('qor').filter((call) => (call.args.args as string[])[0] === 'login');
    expect(runs.map((call) => [call.args.args, call.args.stdin])).toEqual([[['login', '--json', '--with-key'], KEY]]);
    expect(JSON.stringify(h.bridge.toolCalls())).not.toContain(KEY);
    expect(messages()).toEqual([['warning', 'Signed in, but the key in the QOR_API_KEY environment variable takes precedence']]);
    expect(view()).toBe('agent');
  });

  it.each([
    ['empty', ''],
    ['spaces only', '   \t '],
  ])('does nothing with a key that is %s', (_name, text) => {
    expect(signIn.submitKey(text)).toBe(false);
    expect(signIn.store.getSnapshot().state).toBe('idle');
    expect(h.runs()).toEqual([]);
  });

  it('fails a key sign-in into the error state, logging no key', async () => {
    h.bridge.answer(['login', '--json', '--with-key'], { error: { code: 'KEY_INVALID', message: `The key ${KEY} was rejected` } });
    signIn.submitKey(KEY);
    await signIn.settled();
    const state = signIn.store.getSnapshot();
    expect(state.state === 'error' && state.source).toBe('key');
    expect(h.problems.map((p) => p.what)).toEqual(['login: key sign-in failed']);
    expect(JSON.stringify(h.problems)).not.toContain(KEY);
    expect(view()).toBe('login');
  });

  it('lets a result reach nothing once the page is gone', async () => {
    const held = gate();
    h.bridge.answer(['login', '--json', '--with-key'], { data: answers.loginResult, until: held.promise });
    signIn.submitKey(KEY);
    signIn.dispose();
    held.open();
    await signIn.settled();
    expect(h.toasts()).toEqual([]);
    expect(view()).toBe('login');
    expect(signIn.startBrowser()).toBe(false);
  });
});

describe('authorization address', () => {
  it.each([
    ['https://console.qorai.example/authorize?code=1', true],
    ['http://console.qorai.example/authorize', false],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['not an address', false],
  ])('%s is opened: %s', (address, secure) => {
    expect(isSecureAddress(address)).toBe(secure);
  });
});
