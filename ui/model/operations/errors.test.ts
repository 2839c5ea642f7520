import { describe, expect, it } from 'vitest';
import {
  InstallFailed,
  InstallTimedOut,
  ProtocolMismatch,
  QorError,
  ShellError,
  UninstallFailed,
} from '../../client/errors';
import { translate } from '../catalog';
import { IllegalTransition } from '../machines/errors';
import { describeError, errorText, uninstallDetail } from './errors';

describe('describeError', () => {
  it.each([
    [
      'a malformed key',
      new QorError({ code: 'QOR_KEY_MALFORMED', message: 'bad', hint: 'tool hint' }),
      { key: 'error.qor.keyMalformed', params: { code: 'QOR_KEY_MALFORMED' }, detail: translate('error.qor.keyMalformed.hint') },
    ],
    [
      'a refused key',
      new QorError({ code: 'QOR_KEY_INVALID', message: 'refused' }),
      { key: 'error.qor.keyInvalid', params: { code: 'QOR_KEY_INVALID' }, detail: translate('error.qor.keyInvalid.hint') },
    ],
    [
      'another tool error with a hint',
      new QorError({ code: 'QOR_NOPE', message: 'It broke', hint: 'Try again' }),
      { key: 'error.qor', params: { message: 'It broke', code: 'QOR_NOPE' }, detail: 'Try again' },
    ],
    [
      'another tool error without a hint',
      new QorError({ code: 'QOR_NOPE', message: 'It broke' }),
      { key: 'error.qor', params: { message: 'It broke', code: 'QOR_NOPE' }, detail: null },
    ],
    ['a failed install', new InstallFailed(3), { key: 'error.install', params: { code: 3 }, detail: null }],
    ['a failed install without a code', new InstallFailed(null), { key: 'error.install', params: { code: '?' }, detail: null }],
    ['an uninstall without output', new UninstallFailed(1), { key: 'error.uninstall', params: { code: 1 }, detail: null }],
    ['a stalled install', new InstallTimedOut('stalled', 600), { key: 'error.installStalled', params: { minutes: 10 }, detail: null }],
    ['an install out of time', new InstallTimedOut('timeout', 21_570), { key: 'error.installTimeout', params: { minutes: 360 }, detail: null }],
    ['a protocol mismatch', new ProtocolMismatch('protocol 10, expected 11'), { key: 'error.protocol', params: {}, detail: 'protocol 10, expected 11' }],
    ['no tool', new ShellError({ kind: 'unavailable', detail: 'missing' }), { key: 'error.unavailable', params: {}, detail: 'missing' }],
    ['a refused command', new ShellError({ kind: 'rejected', detail: 'not permitted' }), { key: 'error.rejected', params: {}, detail: 'not permitted' }],
    ['a failed start', new ShellError({ kind: 'spawn', detail: 'ENOENT' }), { key: 'error.spawn', params: {}, detail: 'ENOENT' }],
    ['a time-out', new ShellError({ kind: 'timeout', seconds: 60 }), { key: 'error.timeout', params: { seconds: 60 }, detail: null }],
    ['runaway output', new ShellError({ kind: 'overflow', bytes: 33_554_432 }), { key: 'error.overflow', params: { megabytes: 32 }, detail: null }],
    ['a stall', new ShellError({ kind: 'stalled', seconds: 600 }), { key: 'error.timeout', params: { seconds: 600 }, detail: null }],
    ['an exit', new ShellError({ kind: 'exit', code: 2, stderr: ' boom \n' }), { key: 'error.exit', params: { code: 2 }, detail: 'boom' }],
    ['an exit by signal', new ShellError({ kind: 'exit', code: null, stderr: '' }), { key: 'error.exit', params: { code: '?' }, detail: null }],
    ['an unknown shell failure', new ShellError({ kind: 'unknown', detail: '42' }), { key: 'error.unexpected', params: {}, detail: '42' }],
    ['a refused transition', new IllegalTransition('idle', 'connect'), { key: 'error.unexpected', params: {}, detail: 'illegal transition: idle + connect' }],
    ['a plain error', new Error('oops'), { key: 'error.unexpected', params: {}, detail: 'oops' }],
    ['a thrown text', 'just text', { key: 'error.unexpected', params: {}, detail: 'just text' }],
  ])('%s', (_label, error, expected) => {
    expect(describeError(error)).toEqual(expected);
  });
});

describe('uninstall detail', () => {
  const denied = translate('error.uninstall.denied', { command: 'npm uninstall -g tool' });
  const released = translate('error.uninstall.released');

  it('keeps the last three non-blank lines', () => {
    const error = new UninstallFailed(1, { output: ['one', '  ', 'two', 'three', '', 'four', ' '] });
    expect(uninstallDetail(error)).toBe('two three four');
  });

  it('adds the elevated-rights instruction when any kept line, not only the last three, was denied', () => {
    const output = ['npm ERR! code EACCES', 'a', 'b', 'c'];
    const error = new UninstallFailed(243, { command: 'npm uninstall -g tool', output });
    expect(uninstallDetail(error)).toBe(`a b c ${denied}`);
    expect(describeError(error).detail).toBe(`a b c ${denied}`);
  });

  it.each([
    ['EPERM counts too', ['operation not permitted (EPERM)'], 'npm uninstall -g tool', true],
    ['only as a whole word', ['EACCESS is not a code'], 'npm uninstall -g tool', false],
    ['not without a known command', ['EACCES'], null, false],
  ])('%s', (_label, output, command, adds) => {
    const detail = uninstallDetail(new UninstallFailed(1, { command, output }));
    expect(detail.includes(denied)).toBe(adds);
  });

  it('says when the agent was disconnected before the failure', () => {
    expect(uninstallDetail(new UninstallFailed(1, { disconnected: true }))).toBe(released);
    expect(uninstallDetail(new UninstallFailed(1, { disconnected: true, output: ['x'] }))).toBe(`x ${released}`);
  });
});

describe('errorText', () => {
  it('appends the detail of a tool error only', () => {
    const qor = new QorError({ code: 'QOR_KEY_INVALID', message: 'refused' });
    expect(errorText(qor)).toBe(`${translate('error.qor.keyInvalid', { code: 'QOR_KEY_INVALID' })} ${translate('error.qor.keyInvalid.hint')}`);
    expect(errorText(new QorError({ code: 'QOR_X', message: 'Gone' }))).toBe(translate('error.qor', { message: 'Gone', code: 'QOR_X' }));
    expect(errorText(new ShellError({ kind: 'exit', code: 2, stderr: 'boom' }))).toBe(translate('error.exit', { code: 2 }));
    expect(errorText(new ShellError({ kind: 'timeout', seconds: 60 }))).toContain('60');
  });
});
