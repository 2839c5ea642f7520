import type { UpdateState } from '../machines/update';
import { channelOf, updateView } from './display';

const release = { version: '0.5.0', notes: '## English\nFaster.\n## 中文\n更快。' };

describe('update view', () => {
  it.each<[string, UpdateState, object]>([
    ['idle', { state: 'idle' }, { status: { key: 'update.status.idle' }, button: { key: 'update.check' }, action: 'check', busy: false, primary: false, notes: null }],
    ['checking', { state: 'checking', manual: true }, { status: { key: 'update.status.checking' }, button: { key: 'update.checking' }, action: null, busy: true }],
    ['up to date', { state: 'up-to-date' }, { status: { key: 'update.status.current' }, action: 'check' }],
    ['available', { state: 'available', release }, { status: { key: 'update.status.available', params: { version: '0.5.0' } }, button: { key: 'update.install' }, action: 'install', primary: true, notes: 'Faster.' }],
    ['downloading with a total', { state: 'downloading', release, received: 999, total: 1000 }, { button: { key: 'update.downloading.percent', params: { percent: 99 } }, percent: 99, busy: true, action: null }],
    ['downloading past the total', { state: 'downloading', release, received: 1200, total: 1000 }, { percent: 100 }],
    ['downloading without a total', { state: 'downloading', release, received: 1_572_864, total: null }, { button: { key: 'update.downloading.bytes', params: { megabytes: '1.5' } }, percent: null }],
    ['downloading with a zero total', { state: 'downloading', release, received: 10, total: 0 }, { button: { key: 'update.downloading.bytes', params: { megabytes: '0.0' } }, percent: null }],
    ['ready', { state: 'ready', release }, { status: { key: 'update.status.ready', params: { version: '0.5.0' } }, button: { key: 'update.relaunch' }, action: 'relaunch', primary: true }],
    ['check failed', { state: 'failed', stage: 'check', error: new Error('offline'), release: null }, { status: { key: 'update.status.checkFailed' }, action: 'check', primary: false, error: 'offline', notes: null }],
    ['download failed', { state: 'failed', stage: 'download', error: 'cut short', release }, { status: { key: 'update.status.downloadFailed' }, button: { key: 'update.retry' }, action: 'install', primary: true, error: 'cut short', notes: 'Faster.' }],
    ['relaunch failed', { state: 'failed', stage: 'relaunch', error: 'no', release }, { status: { key: 'update.status.relaunchFailed' }, button: { key: 'update.relaunch' }, action: 'relaunch', primary: true }],
  ])('%s', (_, state, expected) => {
    expect(updateView(state, 'en')).toMatchObject(expected);
  });

  it('shows the notes of the current language', () => {
    expect(updateView({ state: 'available', release }, 'zh').notes).toBe('更快。');
  });
});

describe('channel', () => {
  it.each([
    ['https://updates.qorai.example/desktop/alpha/latest.json', 'Alpha'],
    ['http://127.0.0.1:4000/desktop/beta/latest.json', 'Beta'],
    ['https://updates.qorai.example/desktop/Alpha/latest.json', null],
    ['https://updates.qorai.example/desktop/alpha2/latest.json', null],
    ['https://updates.qorai.example/x/desktop/alpha/latest.json', null],
    ['https://updates.qorai.example/latest.json', null],
    ['', null],
    [null, null],
    ['not a url', null],
  ])('%s gives %s', (endpoint, channel) => {
    expect(channelOf(endpoint)).toBe(channel);
  });
});
