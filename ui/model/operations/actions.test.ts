import { describe, expect, it } from 'vitest';
import { CONNECTION_STATUSES } from '../records';
import { agents } from '../../tests/fixtures';
import {
  agentKind,
  allowedActions,
  canOpenTerminal,
  disconnectRestores,
  nextStep,
  statusKey,
  toolActionOf,
  type ActionKind,
  type AgentKind,
} from './actions';

describe('allowedActions', () => {
  const table: Record<string, string> = {
    unsupported: '',
    absent: 'install',
    available: 'connect install uninstall',
    connected: 'connect disconnect install uninstall',
    'connected-edited': 'connect disconnect install uninstall',
    'broken-helper': 'connect disconnect install uninstall',
    'broken-file': 'connect disconnect install uninstall',
    overridden: 'connect disconnect install uninstall',
    standby: 'connect disconnect install uninstall',
    outdated: 'connect disconnect install uninstall',
    foreign: 'connect install uninstall',
    unreadable: 'uninstall',
  };

  it.each(CONNECTION_STATUSES.map((s) => [s, table[s]]))('%s allows: %s', (status, allowed) => {
    expect(allowedActions(status).join(' ')).toBe(allowed);
  });

  it('a status the tool has not told us about allows nothing', () => {
    expect(allowedActions('exploded')).toEqual([]);
    expect(allowedActions('constructor')).toEqual([]);
  });

  it('disconnecting restores the settings wherever it is allowed, except over another program’s rewrite', () => {
    expect(CONNECTION_STATUSES.filter(disconnectRestores)).toEqual([
      'connected',
      'connected-edited',
      'broken-helper',
      'broken-file',
      'standby',
      'outdated',
    ]);
  });
});

describe('agent kinds', () => {
  const rows: Array<[string, 'persistent' | 'launch', AgentKind, string | null, string]> = [
    ['unsupported', 'persistent', 'unsupported', null, 'status.unsupported'],
    ['absent', 'persistent', 'absent', null, 'status.absent'],
    ['available', 'persistent', 'connectable', 'connect', 'status.available'],
    ['available', 'launch', 'launch', null, 'status.ready'],
    ['connected', 'persistent', 'connected', null, 'status.connected'],
    ['connected-edited', 'launch', 'connected', null, 'status.connected'],
    ['standby', 'persistent', 'standby', null, 'status.standby'],
    ['broken-helper', 'persistent', 'broken', 'repair', 'status.repair'],
    ['broken-file', 'persistent', 'broken', 'repair', 'status.repair'],
    ['overridden', 'persistent', 'overridden', 'reconnect', 'status.overridden'],
    ['foreign', 'persistent', 'foreign', null, 'status.connected'],
    ['outdated', 'persistent', 'outdated', 'update', 'status.outdated'],
    ['unreadable', 'persistent', 'unreadable', 'inspect', 'status.unreadable'],
  ];

  it.each(rows)('%s (%s) is %s, next step %s, label %s', (connection, mode, kind, step, key) => {
    const k = agentKind({ connection: connection as never, mode });
    expect(k).toBe(kind);
    expect(nextStep(k)).toBe(step);
    expect(statusKey(k)).toBe(key);
  });
});

describe('opening a terminal', () => {
  it.each([
    ['a connected command line', agents.claudeCode, true],
    ['a config that needs repair', agents.grok, false],
    ['an app without a command line', agents.claudeDesktop, false],
    ['an app and a command line with a version', agents.codex, true],
    ['an app whose command line has no version', { ...agents.codex, cliVersion: null }, false],
    ['a command line of unknown version without an app', { ...agents.qwen, cliVersion: null }, true],
    ['an agent that is not installed', agents.workbuddy, false],
  ])('%s: %s', (_label, agent, expected) => {
    expect(canOpenTerminal(agent)).toBe(expected);
  });
});

it('every page action but disconnect and install runs the tool’s connect', () => {
  const kinds: ActionKind[] = ['connect', 'reconnect', 'takeover', 'repair', 'update', 'disconnect', 'install'];
  expect(kinds.map(toolActionOf)).toEqual(['connect', 'connect', 'connect', 'connect', 'connect', 'disconnect', 'install']);
});
