// The map of install logs at the root of the main shell. Events may come at any rate; they are
// queued and applied together once per display frame, so the page redraws at most once a frame.
import { applyBatch, type InstallLogs, type LogEvent, type QueuedEvent } from './installLog';

export type FrameScheduler = (callback: () => void) => void;
export type RecordEvent = (agent: string, track: string, event: LogEvent) => void;

export interface LogBook {
  getSnapshot(): InstallLogs;
  subscribe(listener: () => void): () => void;
  record: RecordEvent;
}

const nextFrame: FrameScheduler = (callback) => {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => callback());
  else setTimeout(callback, 16);
};

export function createLogBook(schedule: FrameScheduler = nextFrame): LogBook {
  let logs: InstallLogs = new Map();
  let queue: QueuedEvent[] = [];
  const listeners = new Set<() => void>();

  const flush = () => {
    const batch = queue;
    queue = [];
    const next = applyBatch(logs, batch);
    if (next === logs) return;
    logs = next;
    for (const listener of [...listeners]) listener();
  };

  return {
    getSnapshot: () => logs,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    record(agent, track, event) {
      queue.push({ agent, track, event });
      if (queue.length === 1) schedule(flush);
    },
  };
}
