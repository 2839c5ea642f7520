// Test harness for the operation suites: a real window application over the shared fake bridge.
import { vi } from 'vitest';
import { toolApi } from '../../client/toolApi';
import { installFakeBridge, uninstallFakeBridge, type FakeBridge } from '../../tests/fakeBridge';
import { demoOverview } from '../../tests/fixtures';
import { operationOf, type Toast } from '../appState';
import { createApp, type App } from '../overview/app';
import { setLogSink } from '../problems';
import type { Overview } from '../records';
import { createAgentActions, type AgentActions } from './appActions';
import { createFlowContext, type FlowContext } from './flow';

export interface Harness {
  bridge: FakeBridge;
  app: App<AgentActions>;
  context: FlowContext;
  /** Problems logged so far: what, then the masked details. */
  problems: Array<{ what: string; detail: unknown[] }>;
  toasts(): readonly Toast[];
  operation(agentId: string): ReturnType<typeof operationOf>;
  /** Tool argument lists run so far, without the overview reloads. */
  runs(): string[][];
  /** Overview reloads so far. */
  reloads(): number;
}

/** Starts a main-window application with the given overview loaded (the demo world by default). */
export async function startHarness(overview: Overview = demoOverview): Promise<Harness> {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  const bridge = installFakeBridge();
  bridge.answer('desktop overview', { data: overview });
  const app = createApp({ tool: toolApi }, createAgentActions);
  await app.actions.refresh();
  const problems: Harness['problems'] = [];
  setLogSink((what, detail) => {
    problems.push({ what, detail });
  });
  const isOverview = (args: string[]) => args[0] === 'desktop' && args[1] === 'overview';
  return {
    bridge,
    app,
    context: createFlowContext(app),
    problems,
    toasts: () => app.store.getSnapshot().toasts,
    operation: (agentId) => operationOf(app.store.getSnapshot(), agentId),
    runs: () => bridge.toolCalls().filter((args) => !isOverview(args)),
    reloads: () => bridge.toolCalls().filter(isOverview).length,
  };
}

export function stopHarness(): void {
  setLogSink(null);
  uninstallFakeBridge();
  vi.restoreAllMocks();
}

/** The overview with one agent's record changed. */
export function withAgent(overview: Overview, id: string, fields: Record<string, unknown>): Overview {
  return { ...overview, agents: overview.agents.map((a) => (a.id === id ? { ...a, ...fields } : a)) };
}

/** A promise with its resolver, to hold a scripted answer open. */
export function gate(): { promise: Promise<void>; open: () => void } {
  let open!: () => void;
  const promise = new Promise<void>((resolve) => {
    open = resolve;
  });
  return { promise, open };
}
