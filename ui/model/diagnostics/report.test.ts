import { answers } from '../../tests/fixtures';
import { agent } from '../../tests/fixtures/overview';
import type { DoctorCheck, DoctorReport } from '../records';
import {
  checkTag,
  copiedReport,
  countChecks,
  countMessages,
  fixAvailability,
  fixTarget,
  groupChecks,
  maskKeys,
  problemCount,
  reportText,
} from './report';

const check = (fields: Partial<DoctorCheck> & Pick<DoctorCheck, 'id' | 'status'>): DoctorCheck => ({
  group: 'tools',
  message: 'm',
  agent: null,
  ...fields,
});

// The keys themselves, so the expected report reads like the real one.
const keyText = (key: string) => key;

describe('grouping and counting', () => {
  it('orders groups account, tools, other and leaves out empty and unknown groups', () => {
    const checks = [
      check({ id: 'a', status: 'ok', group: 'other' }),
      check({ id: 'b', status: 'ok', group: 'account' }),
      check({ id: 'c', status: 'ok', group: 'mystery' as DoctorCheck['group'] }),
      check({ id: 'd', status: 'warn', group: 'other' }),
    ];
    expect(groupChecks(checks).map((s) => [s.group, s.title, s.checks.map((c) => c.id)])).toEqual([
      ['account', 'doctor.group.account', ['b']],
      ['other', 'doctor.group.other', ['a', 'd']],
    ]);
  });

  it('counts each status and names only the non-zero ones, ok first', () => {
    const counts = countChecks(answers.doctor.checks);
    expect(counts).toEqual({ ok: 3, warn: 2, fail: 2 });
    expect(problemCount(answers.doctor)).toBe(4);
    const onlyOk = countMessages(countChecks([check({ id: 'x', status: 'ok' })]));
    expect(onlyOk).toEqual([{ status: 'ok', message: { key: 'doctor.count.ok', params: { count: 1 } } }]);
    expect(countMessages({ ok: 0, warn: 2, fail: 1 }).map((m) => m.message.key)).toEqual(['doctor.count.warn', 'doctor.count.fail']);
  });
});

describe('tags', () => {
  it.each([
    ['ok check', { status: 'ok', setup: { connection: 'broken-file', outdated: null } }, null],
    ['no setup', { status: 'fail' }, null],
    ['unknown connection', { status: 'fail', setup: { connection: 'sideways', outdated: null } }, null],
    ['broken', { status: 'fail', setup: { connection: 'broken-helper', outdated: null } }, { state: 'status.repair', reason: null }],
    ['outdated with a reason', { status: 'warn', setup: { connection: 'outdated', outdated: 'models' } }, { state: 'status.outdated', reason: 'main.route.gateway.outdated.models' }],
    ['outdated with an unknown reason', { status: 'warn', setup: { connection: 'outdated', outdated: 'weather' } }, { state: 'status.outdated', reason: null }],
    // The tag is the persistent agent's: available reads as connectable, not ready to launch.
    ['available', { status: 'warn', setup: { connection: 'available', outdated: null } }, { state: 'status.available', reason: null }],
  ] as const)('%s', (_name, fields, expected) => {
    expect(checkTag(check({ id: 'x', ...(fields as Partial<DoctorCheck>), status: fields.status }))).toEqual(expected);
  });
});

describe('fixes', () => {
  it('targets the agent of a check that is not ok', () => {
    expect(fixTarget(check({ id: 'x', status: 'ok', agent: 'codex' }))).toBeNull();
    expect(fixTarget(check({ id: 'x', status: 'warn', agent: 'codex' }))).toBe('codex');
    expect(fixTarget(check({ id: 'x', status: 'fail', agent: null }))).toBeNull();
  });

  it.each([
    ['missing from the overview', undefined, 'idle', 'hidden'],
    ['connecting', 'outdated', 'connecting', 'busy'],
    ['idle and connectable', 'outdated', 'idle', 'ready'],
    ['another operation running', 'outdated', 'disconnecting', 'disabled'],
    ['idle but connect refused', 'unreadable', 'idle', 'disabled'],
    ['failed and kept', 'broken-file', 'failed', 'disabled'],
  ] as const)('%s', (_name, connection, operation, expected) => {
    const found = connection === undefined ? undefined : agent({ id: 'a', name: 'A', connection });
    expect(fixAvailability(found, operation)).toBe(expected);
  });
});

describe('the copied report', () => {
  const report: DoctorReport = {
    version: '1.8.2',
    gateway: 'https://api.qorai.example',
    checks: [
      check({ id: 'account.key', status: 'ok', message: 'Accepted', setup: { connection: 'connected', outdated: null } }),
      check({ id: 'setup.codex', status: 'warn', message: 'Codex is out of date', hint: 'Update it', agent: 'codex', setup: { connection: 'outdated', outdated: 'models' } }),
      check({ id: 'setup.grok', status: 'fail', message: 'Helper gone', agent: 'grok', setup: { connection: 'broken-helper', outdated: null } }),
      check({ id: 'clock', status: 'ok', message: 'In step' }),
    ],
  };

  it('lists the header, then each check with its setup suffix and hint', () => {
    expect(reportText(report, keyText).split('\n')).toEqual([
      'doctor.report.title',
      'doctor.report.version: 1.8.2',
      'doctor.report.gateway: https://api.qorai.example',
      '',
      '[ok] account.key: Accepted',
      '[warn] setup.codex (outdated:models): Codex is out of date',
      '    Update it',
      '[fail] setup.grok (broken-helper): Helper gone',
      '[ok] clock: In step',
    ]);
  });

  it.each([
    ['after a colon', 'key:qk-abcdefghij0123', 'key:qk-[redacted]'],
    ['at the start', 'qk-abcdefghij_-XYZ rest', 'qk-[redacted] rest'],
    ['after a space and in parentheses', 'uses (qk-0123456789) now', 'uses (qk-[redacted]) now'],
    ['inside a word', 'abcqk-abcdefghij0123', 'abcqk-abcdefghij0123'],
    ['after a digit', '7qk-abcdefghij0123', '7qk-abcdefghij0123'],
    ['too short', 'key: qk-abcdefghi', 'key: qk-abcdefghi'],
    ['two keys', 'qk-aaaaaaaaaa,qk-bbbbbbbbbb', 'qk-[redacted],qk-[redacted]'],
  ])('masks a key %s', (_name, text, expected) => {
    expect(maskKeys(text)).toBe(expected);
  });

  it('masks keys anywhere in the copied text', () => {
    const leaky: DoctorReport = {
      ...report,
      checks: [check({ id: 'account.env', status: 'warn', message: 'QOR_API_KEY:qk-live_0123456789abcdef wins', hint: 'Unset qk-live_0123456789abcdef' })],
    };
    const text = copiedReport(leaky, keyText);
    expect(text).not.toContain('0123456789abcdef');
    expect(text).toContain('[warn] account.env: QOR_API_KEY:qk-[redacted] wins');
    expect(text).toContain('    Unset qk-[redacted]');
  });
});
