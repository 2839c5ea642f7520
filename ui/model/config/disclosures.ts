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
  const byAgent = agents;
  const parts = () => {
    let open = byAgent.get(agentId);
    if (!open) {
      open = new Set();
      byAgent.set(agentId, open);
    }
    return open;
  };
  return {
    isOpen: (part) => byAgent.get(agentId)?.has(part) ?? false,
    remember(part, open) {
      if (open) parts().add(part);
      else byAgent.get(agentId)?.delete(part);
    },
  };
}
