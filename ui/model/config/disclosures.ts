// Which parts of the settings panel the user left open, per window and agent. The panel goes away
// while the agent's file cannot be read (an editor caught in the middle of a save) and comes back
// with the next refresh; it comes back as the user left it, not folded up.

export interface OpenMemory {
  isOpen(part: string): boolean;
  remember(part: string, open: boolean): void;
}

const windows = new WeakMap<object, Map<string, Set<string>>>();

export function openMemory(app: object, agentId: string): OpenMemory {
  let agents = windows.get(app);
  if (!agents) {
    agents = new Map();
    windows.set(app, agents);
  }
  let open = agents.get(agentId);
  if (!open) {
    open = new Set();
    agents.set(agentId, open);
  }
  const parts = open;
  return {
    isOpen: (part) => parts.has(part),
    remember(part, now) {
      if (now) parts.add(part);
      else parts.delete(part);
    },
  };
}
