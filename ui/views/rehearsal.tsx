// A first view drawn once out of the document, on a made-up overview, while the window waits for the
// tool's first answer with nothing remembered to show. The code that reads, checks and draws an
// overview is then compiled and warm when the real answer comes, instead of compiling on its first
// call in the frame the user is waiting for.
import { render, type VNode } from 'preact';
import { createToolApi, type ToolApi } from '../client/toolApi';
import { checkedAnswer, createToolClient, PROTOCOL } from '../client/toolClient';
import { currentLanguage } from '../model/catalog';
import { createAgentActions } from '../model/operations/appActions';
import { createApp } from '../model/overview/app';
import { agentRecord, type Overview } from '../model/records';
import type { ViewApp } from './app';
import { withoutFirstAnswerMark } from './firstAnswer';

const HOME = '/home/rehearsal';

/**
 * The made-up world: a connected agent first (its page is the one drawn), one that could be
 * connected and one not installed, so the rail's groups and the common statuses are all drawn.
 */
export const REHEARSAL_OVERVIEW: Overview = {
  agents: [
    agentRecord({
      id: 'rehearsal-connected',
      name: 'Rehearsal',
      connection: 'connected',
      configFile: `${HOME}/.rehearsal/settings.json`,
      cliVersion: '1.0.0',
      installs: [{ surface: 'cli', installed: true, way: 'command', removal: 'command' }],
      versions: [{ surface: 'cli', check: 'current', latest: null, fresh: true }],
      routeId: 'rehearsal-route',
      routes: [{ id: 'rehearsal-route', name: 'Rehearsal', host: 'route.invalid', source: 'manual' }],
      defaultModel: 'rehearsal-model',
      modelSelectable: true,
    }),
    agentRecord({
      id: 'rehearsal-available',
      name: 'Rehearsal available',
      connection: 'available',
      configFile: `${HOME}/.available/config.json`,
      cliVersion: '1.0.0',
      installs: [{ surface: 'cli', installed: true, way: 'command', removal: 'command' }],
    }),
    agentRecord({ id: 'rehearsal-absent', name: 'Rehearsal absent', connection: 'absent', installed: false }),
  ],
  account: {
    check: 'ok',
    daysLeft: 30,
    expiresAt: 1_800_000_000,
    balance: 10,
    keyAvailable: 5,
    keyUsed: 1,
    keyPreview: 'qk-…0000',
    keyName: null,
    source: 'file',
  },
  recents: [{ agent: 'rehearsal-connected', dir: `${HOME}/project`, at: 1_765_000_000_000 }],
  gatewayHost: 'gateway.invalid',
  version: '0.0.0',
};

/**
 * A tool that answers the overview with the made-up one, as text through the same reading and
 * checking as a real run, and never answers anything else: nothing the rehearsal draws reaches the
 * host or the real tool.
 */
export function rehearsalTool(overview: Overview = REHEARSAL_OVERVIEW): { tool: ToolApi; asked: string[][] } {
  const asked: string[][] = [];
  const stdout = `${JSON.stringify({ protocol: PROTOCOL, ok: true, data: overview })}\n`;
  const client = createToolClient({
    invoke: (_command, args) => {
      const argv = Array.isArray(args['args']) ? args['args'].map(String) : [];
      asked.push(argv);
      if (argv[0] === 'desktop' && argv[1] === 'overview') return Promise.resolve({ code: 0, stdout, stderr: '' });
      return new Promise<never>(() => undefined);
    },
    listen: () => new Promise<never>(() => undefined),
    language: () => currentLanguage,
    check: checkedAnswer,
  });
  return { tool: createToolApi(client), asked };
}

/**
 * Draws `draw(app)` for an application over the rehearsal tool into an element outside the document,
 * then takes it down again before any frame. Resolves to whether the overview was drawn.
 */
export async function rehearseFirstView(draw: (app: ViewApp) => VNode, tool: ToolApi = rehearsalTool().tool): Promise<boolean> {
  const app: ViewApp = createApp({ tool }, createAgentActions);
  await app.actions.refresh();
  if (app.store.getSnapshot().overview.status !== 'ready') return false;
  const box = document.createElement('div');
  const drawn = withoutFirstAnswerMark(() => {
    render(draw(app), box);
    return box.childElementCount > 0;
  });
  render(null, box);
  return drawn;
}
