import { expectIllegal } from './illegal.testing';
import { knownRelease, mayCheck, mayDownload, mayRelaunch, UPDATE_IDLE, updateTransition, type UpdateEvent, type UpdateState } from './update';

const release = { version: '1.2.0', notes: 'fixes' };
const boom = 'network down';
const S = {
  idle: UPDATE_IDLE,
  upToDate: { state: 'up-to-date' } as UpdateState,
  autoCheck: { state: 'checking', manual: false } as UpdateState,
  manualCheck: { state: 'checking', manual: true } as UpdateState,
  available: { state: 'available', release } as UpdateState,
  downloading: { state: 'downloading', release, received: 10, total: 100 } as UpdateState,
  ready: { state: 'ready', release } as UpdateState,
  checkFailed: { state: 'failed', stage: 'check', error: boom, release: null } as UpdateState,
  downloadFailed: { state: 'failed', stage: 'download', error: boom, release } as UpdateState,
  relaunchFailed: { state: 'failed', stage: 'relaunch', error: boom, release } as UpdateState,
};

describe('update machine', () => {
  const legal: { from: keyof typeof S; event: UpdateEvent; to: UpdateState }[] = [
    { from: 'idle', event: { type: 'check', manual: false }, to: S.autoCheck },
    { from: 'upToDate', event: { type: 'check', manual: true }, to: S.manualCheck },
    { from: 'autoCheck', event: { type: 'check', manual: true }, to: S.manualCheck },
    { from: 'autoCheck', event: { type: 'found', release }, to: S.available },
    { from: 'autoCheck', event: { type: 'none' }, to: S.upToDate },
    { from: 'autoCheck', event: { type: 'failed', error: boom }, to: UPDATE_IDLE },
    { from: 'manualCheck', event: { type: 'failed', error: boom }, to: S.checkFailed },
    { from: 'checkFailed', event: { type: 'check', manual: false }, to: S.autoCheck },
    { from: 'downloadFailed', event: { type: 'check', manual: true }, to: S.manualCheck },
    { from: 'available', event: { type: 'download' }, to: { state: 'downloading', release, received: 0, total: null } },
    { from: 'downloadFailed', event: { type: 'download' }, to: { state: 'downloading', release, received: 0, total: null } },
    { from: 'relaunchFailed', event: { type: 'reopen' }, to: S.ready },
    { from: 'downloading', event: { type: 'progress', received: 50, total: 100 }, to: { state: 'downloading', release, received: 50, total: 100 } },
    { from: 'downloading', event: { type: 'installed' }, to: S.ready },
    { from: 'downloading', event: { type: 'failed', error: boom }, to: S.downloadFailed },
    { from: 'ready', event: { type: 'failed', error: boom }, to: S.relaunchFailed },
  ];

  it.each(legal)('$from + $event.type', ({ from, event, to }) => {
    expect(updateTransition(S[from], event)).toEqual(to);
  });

  it.each<{ from: keyof typeof S; event: UpdateEvent }>([
    { from: 'manualCheck', event: { type: 'check', manual: false } },
    { from: 'manualCheck', event: { type: 'check', manual: true } },
    { from: 'autoCheck', event: { type: 'check', manual: false } },
    { from: 'downloading', event: { type: 'progress', received: 10, total: 100 } },
  ])('$from + $event.type leaves the state as it is', ({ from, event }) => {
    expect(updateTransition(S[from], event)).toBe(S[from]);
  });

  const illegal: { from: keyof typeof S; event: UpdateEvent }[] = [
    { from: 'idle', event: { type: 'found', release } },
    { from: 'idle', event: { type: 'download' } },
    { from: 'upToDate', event: { type: 'failed', error: boom } },
    { from: 'available', event: { type: 'check', manual: true } },
    { from: 'available', event: { type: 'reopen' } },
    { from: 'checkFailed', event: { type: 'download' } },
    { from: 'checkFailed', event: { type: 'reopen' } },
    { from: 'relaunchFailed', event: { type: 'check', manual: true } },
    { from: 'relaunchFailed', event: { type: 'download' } },
    { from: 'downloadFailed', event: { type: 'reopen' } },
    { from: 'downloading', event: { type: 'check', manual: true } },
    { from: 'ready', event: { type: 'installed' } },
    { from: 'ready', event: { type: 'check', manual: true } },
    { from: 'autoCheck', event: { type: 'download' } },
  ];

  it.each(illegal)('$from + $event.type is illegal', ({ from, event }) => {
    expectIllegal(() => updateTransition(S[from], event), 'update', S[from].state, event.type);
  });

  it.each<[keyof typeof S, boolean, boolean, boolean, boolean]>([
    // state, may check, may download, may relaunch, release known
    ['idle', true, false, false, false],
    ['upToDate', true, false, false, false],
    ['autoCheck', false, false, false, false],
    ['available', false, true, false, true],
    ['downloading', false, false, false, true],
    ['ready', false, false, true, true],
    ['checkFailed', true, false, false, false],
    ['downloadFailed', true, true, false, true],
    ['relaunchFailed', false, false, true, true],
  ])('%s: check %s, download %s, relaunch %s, release %s', (name, check, download, relaunch, known) => {
    const state = S[name];
    expect([mayCheck(state), mayDownload(state), mayRelaunch(state), knownRelease(state) !== null]).toEqual([check, download, relaunch, known]);
  });
});
