import { describe, expect, it } from 'vitest';
import en from '../catalog/en.json';
import { KNOWN_AGENT_IDS } from '../records';
import { agents } from '../../tests/fixtures';
import {
  confirmationCopy,
  confirmationFor,
  connectCopy,
  routeLabel,
  standbyCopy,
  successToastKey,
  switchCopy,
  type ConfirmationCopy,
} from './copy';

const catalog = en as Record<string, string>;
const ids = [...KNOWN_AGENT_IDS, 'some-new-agent'];

function keysOf(copy: ConfirmationCopy): string[] {
  return [copy.title, copy.description, copy.confirm, ...copy.points.flatMap((p) => [p.title, p.body]), ...(copy.footnote ? [copy.footnote] : [])];
}

describe('copy tables name keys that the catalog has', () => {
  it.each(ids)('%s', (id) => {
    const keys = [
      ...keysOf(confirmationCopy(id, 'connect')),
      ...keysOf(confirmationCopy(id, 'disconnect')),
      ...Object.values(connectCopy(id).headlines),
    ];
    const c = connectCopy(id);
    keys.push(c.intro, c.ownNote, c.gatewayNote, c.summary, ...c.points.flatMap((p) => [p.title, p.body]));
    if (c.footnote) keys.push(c.footnote);
    if (c.modelNote) keys.push(c.modelNote);
    const s = standbyCopy(id);
    keys.push(s.ownNote, s.gatewayNote, s.ownToast);
    for (const target of ['own', null] as const) {
      for (const restartRequired of [true, false]) {
        const sw = switchCopy({ id, name: 'X', restartRequired }, target);
        keys.push(sw.title, sw.confirm, ...sw.points.flatMap((p) => [p.title, p.body]));
      }
    }
    expect(keys.filter((k) => !(k in catalog))).toEqual([]);
  });

  it('success toasts', () => {
    for (const kind of ['connect', 'takeover', 'repair', 'reconnect', 'update', 'disconnect'] as const) {
      expect(catalog[successToastKey(kind)]).toContain('{name}');
    }
  });
});

describe('confirmation copy', () => {
  it.each([
    ['claude-desktop', 'connect', 3, [true, false, false], null],
    ['claude-desktop', 'disconnect', 3, [false, false, false], null],
    ['codex', 'disconnect', 3, [false, false, true], 'main.dialog.codex.disconnect.footnote'],
    ['codex', 'connect', 1, [false], null],
    ['claude-code', 'disconnect', 2, [true, false], null],
    ['workbuddy', 'disconnect', 1, [false], null],
    ['hermes', 'connect', 1, [false], null],
  ] as const)('%s %s: %i points', (id, intent, count, warnings, footnote) => {
    const copy = confirmationCopy(id, intent);
    expect(copy.points).toHaveLength(count);
    expect(copy.points.map((p) => p.warning)).toEqual(warnings);
    expect(copy.footnote).toBe(footnote);
  });

  it('the generic rows are used for agents without their own', () => {
    expect(confirmationCopy('codex', 'connect').base).toBe('main.dialog.generic.connect');
    expect(confirmationCopy('toString', 'connect').base).toBe('main.dialog.generic.connect');
  });

  it.each([
    ['connect asks when the agent confirms connecting', 'connect', agents.claudeDesktop, 'connect'],
    ['disconnect asks when the agent confirms disconnecting', 'disconnect', agents.claudeDesktop, 'disconnect'],
    ['update of an agent that must restart asks as a connect', 'update', agents.claudeDesktop, 'connect'],
    ['update without a restart never asks', 'update', { ...agents.claudeCode, confirms: { connect: true, disconnect: true } }, null],
    ['repair follows the connect flag', 'repair', agents.hermes, 'connect'],
    ['disconnect without the flag runs at once', 'disconnect', agents.hermes, null],
    ['install never asks', 'install', agents.claudeDesktop, null],
  ] as const)('%s', (_label, kind, agent, intent) => {
    expect(confirmationFor(kind, agent)?.intent ?? null).toBe(intent);
  });
});

describe('switch dialog', () => {
  const route = { id: 'corp', name: 'Corp', host: 'llm.corp.example', source: 'manual' };

  it('switching to own uses the agent’s own points', () => {
    expect(switchCopy(agents.claudeCode, 'own').points.map((p) => p.title)).toEqual([
      'main.dialog.switch.own.claude-code.title',
      'main.dialog.switch.sessions.title',
    ]);
    expect(switchCopy(agents.claudeDesktop, 'own').points.map((p) => p.title)).toEqual([
      'main.dialog.switch.app.title',
      'main.dialog.switch.conversations.title',
    ]);
  });

  it('switching elsewhere warns of a restart or of running sessions, and describes a custom route', () => {
    expect(switchCopy(agents.claudeDesktop, null)).toMatchObject({ points: [{ title: 'main.dialog.switch.app.title' }], description: null });
    const sw = switchCopy(agents.claudeCode, route);
    expect(sw.points).toEqual([{ title: 'main.dialog.switch.sessions.title', body: 'main.dialog.switch.sessions.body' }]);
    expect(sw.description).toEqual({ host: 'llm.corp.example', sourceKey: 'settings.routes.source.manual' });
  });

  it('names own and the gateway through the catalog and a route by its name', () => {
    expect(routeLabel('own')).toEqual({ key: 'main.route.own' });
    expect(routeLabel(null)).toEqual({ key: 'main.route.gateway' });
    expect(routeLabel(route)).toEqual({ text: 'Corp' });
  });
});
