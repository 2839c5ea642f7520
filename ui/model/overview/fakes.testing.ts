// Test helpers for the overview modules: promises answered by hand and a tool api made of them.
import { vi } from 'vitest';
import type { ToolApi } from '../../client/toolApi';
import { agent as agentRecord } from '../../tests/fixtures/overview';
import type { Agent, Overview } from '../records';

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every settled promise run its reactions. */
export const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** A tool api whose chosen operations answer by hand, call after call; the others fail loudly. */
export function scriptedTool<K extends keyof ToolApi>(...names: K[]) {
  const calls = {} as Record<K, { args: unknown[]; answer: Deferred<unknown> }[]>;
  const tool = {} as Record<string, unknown>;
  for (const name of names) {
    calls[name] = [];
    tool[name] = vi.fn((...args: unknown[]) => {
      const answer = deferred<unknown>();
      calls[name].push({ args, answer });
      return answer.promise;
    });
  }
  const api = new Proxy(tool, {
    get(target, key) {
      if (key in target) return target[key as string];
      return () => Promise.reject(new Error(`unexpected tool call ${String(key)}`));
    },
  }) as unknown as ToolApi;
  return { tool: api, calls };
}

export function agent(fields: Partial<Agent> & Pick<Agent, 'id'>): Agent {
  return agentRecord({ name: fields.id, connection: 'connected', cliVersion: '1.0.0', ...fields });
}

export function overviewOf(agents: Agent[], extra: Partial<Overview> = {}): Overview {
  return { agents, account: null, recents: [], gatewayHost: 'api.qorai.example', version: '1.0.0', ...extra };
}
