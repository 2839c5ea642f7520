// Message keys for the dialogs, notes and toasts around agent operations.
// Only keys live here; the texts are in the catalog.
import type { Agent, AgentRoute } from '../../gen/records';
import type { ActionKind } from './actions';

export type Intent = 'connect' | 'disconnect';

export interface ConfirmationPoint {
  title: string;
  body: string;
  warning: boolean;
}

export interface ConfirmationCopy {
  intent: Intent;
  base: string;
  title: string;
  description: string;
  points: ConfirmationPoint[];
  confirm: string;
  footnote: string | null;
}

interface ConfirmationRow {
  base: string;
  points: number;
  warning: number | null;
  footnote: string | null;
}

const CONFIRMATIONS: Record<string, Partial<Record<Intent, ConfirmationRow>>> = {
  'claude-desktop': {
    connect: { base: 'main.dialog.claude-desktop.connect', points: 3, warning: 1, footnote: null },
    disconnect: { base: 'main.dialog.claude-desktop.disconnect', points: 3, warning: null, footnote: null },
  },
  codex: {
    disconnect: {
      base: 'main.dialog.codex.disconnect',
      points: 3,
      warning: 3,
      footnote: 'main.dialog.codex.disconnect.footnote',
    },
  },
  'claude-code': {
    connect: { base: 'main.dialog.claude-code.connect', points: 3, warning: 1, footnote: null },
    disconnect: { base: 'main.dialog.claude-code.disconnect', points: 2, warning: 1, footnote: null },
  },
  workbuddy: {
    connect: { base: 'main.dialog.workbuddy.connect', points: 3, warning: 1, footnote: null },
  },
};

const GENERIC: Record<Intent, ConfirmationRow> = {
  connect: { base: 'main.dialog.generic.connect', points: 1, warning: null, footnote: null },
  disconnect: { base: 'main.dialog.generic.disconnect', points: 1, warning: null, footnote: null },
};

function own<T>(table: Record<string, T>, id: string): T | undefined {
  return Object.prototype.hasOwnProperty.call(table, id) ? table[id] : undefined;
}

/** The confirmation dialog of an intent for an agent; agents without their own row use the generic one. */
export function confirmationCopy(agentId: string, intent: Intent): ConfirmationCopy {
  const row = own(CONFIRMATIONS, agentId)?.[intent] ?? GENERIC[intent];
  const points: ConfirmationPoint[] = [];
  for (let i = 1; i <= row.points; i++) {
    points.push({ title: `${row.base}.${i}.title`, body: `${row.base}.${i}.body`, warning: row.warning === i });
  }
  return {
    intent,
    base: row.base,
    title: `${row.base}.title`,
    description: `${row.base}.description`,
    points,
    confirm: `${row.base}.confirm`,
    footnote: row.footnote,
  };
}

export function intentOf(kind: ActionKind): Intent {
  return kind === 'disconnect' ? 'disconnect' : 'connect';
}

/**
 * The confirmation standing in front of an action kind, or null when it runs at once.
 * An update of an agent that needs no restart changes nothing the user would notice, so it never asks.
 */
export function confirmationFor(
  kind: ActionKind,
  agent: Pick<Agent, 'id' | 'confirms' | 'restartRequired'>,
): ConfirmationCopy | null {
  if (kind === 'install') return null;
  if (kind === 'update' && !agent.restartRequired) return null;
  const intent = intentOf(kind);
  return agent.confirms[intent] ? confirmationCopy(agent.id, intent) : null;
}

export interface WhatHappensPoint {
  title: string;
  body: string;
  icon: string;
}

export interface ConnectCopy {
  intro: string;
  ownNote: string;
  gatewayNote: string;
  headlines: { modify: string; modifyOwned: string; create: string; createOwned: string };
  summary: string;
  points: WhatHappensPoint[];
  footnote: string | null;
  modelNote: string | null;
}

function points(base: string, icons: string[]): WhatHappensPoint[] {
  return icons.map((icon, i) => ({ title: `${base}.${i + 1}.title`, body: `${base}.${i + 1}.body`, icon }));
}

const DEFAULT_HEADLINES = {
  modify: 'main.whatHappens.headline.modify',
  modifyOwned: 'main.whatHappens.headline.modifyOwned',
  create: 'main.whatHappens.headline.create',
  createOwned: 'main.whatHappens.headline.createOwned',
};

const DEFAULT_CONNECT: ConnectCopy = {
  intro: 'main.intro.connectable',
  ownNote: 'main.route.own.current',
  gatewayNote: 'main.route.gateway.offer',
  headlines: DEFAULT_HEADLINES,
  summary: 'main.whatHappens.generic.summary',
  points: points('main.whatHappens.generic', ['unplug']),
  footnote: null,
  modelNote: null,
};

const CONNECT: Record<string, ConnectCopy> = {
  'claude-desktop': {
    intro: 'main.intro.claude-desktop',
    ownNote: 'main.route.own.claude-desktop',
    gatewayNote: 'main.route.gateway.offer.claude-desktop',
    headlines: {
      modify: 'main.whatHappens.claude-desktop.headline.modify',
      modifyOwned: 'main.whatHappens.claude-desktop.headline.modifyOwned',
      create: 'main.whatHappens.claude-desktop.headline.create',
      createOwned: 'main.whatHappens.claude-desktop.headline.createOwned',
    },
    summary: 'main.whatHappens.claude-desktop.summary',
    points: points('main.whatHappens.claude-desktop', ['folder', 'refresh', 'unplug']),
    footnote: 'main.footnote.claude-desktop',
    modelNote: null,
  },
  codex: {
    ...DEFAULT_CONNECT,
    summary: 'main.whatHappens.codex.summary',
    points: points('main.whatHappens.codex', ['clock', 'unplug']),
    modelNote: 'main.modelPicker.note.codex',
  },
  'claude-code': {
    ...DEFAULT_CONNECT,
    summary: 'main.whatHappens.claude-code.summary',
    points: points('main.whatHappens.claude-code', ['clock', 'unplug']),
  },
  workbuddy: {
    intro: 'main.intro.workbuddy',
    ownNote: 'main.route.own.workbuddy',
    gatewayNote: 'main.route.gateway.offer.workbuddy',
    // Its headlines do not tell the files the tool owns apart.
    headlines: {
      modify: 'main.whatHappens.workbuddy.headline.modify',
      modifyOwned: 'main.whatHappens.workbuddy.headline.modify',
      create: 'main.whatHappens.workbuddy.headline.create',
      createOwned: 'main.whatHappens.workbuddy.headline.create',
    },
    summary: 'main.whatHappens.workbuddy.summary',
    points: points('main.whatHappens.workbuddy', ['key', 'layers', 'refresh']),
    footnote: 'main.footnote.workbuddy',
    modelNote: null,
  },
};

export function connectCopy(agentId: string): ConnectCopy {
  return own(CONNECT, agentId) ?? DEFAULT_CONNECT;
}

export interface StandbyCopy {
  ownNote: string;
  gatewayNote: string;
  ownToast: string;
  ownPoints: string[];
}

const DEFAULT_STANDBY: StandbyCopy = {
  ownNote: 'main.route.own.standby.generic',
  gatewayNote: 'main.route.gateway.standby',
  ownToast: 'main.toast.ownSwitched.generic',
  ownPoints: ['own.generic'],
};

const STANDBY: Record<string, StandbyCopy> = {
  codex: {
    ownNote: 'main.route.own.standby',
    gatewayNote: 'main.route.gateway.standby',
    ownToast: 'main.toast.ownSwitched',
    ownPoints: ['own'],
  },
  'claude-code': {
    ownNote: 'main.route.own.standby.claude-code',
    gatewayNote: 'main.route.gateway.standby',
    ownToast: 'main.toast.ownSwitched.claude-code',
    ownPoints: ['own.claude-code', 'sessions'],
  },
  'claude-desktop': {
    ownNote: 'main.route.own.standby.claude-desktop',
    gatewayNote: 'main.route.gateway.standby.claude-desktop',
    ownToast: 'main.toast.ownSwitched.claude-desktop',
    ownPoints: ['app', 'conversations'],
  },
};

export function standbyCopy(agentId: string): StandbyCopy {
  return own(STANDBY, agentId) ?? DEFAULT_STANDBY;
}

/** Where a route switch goes: a custom route, the agent's own settings, or null for the gateway. */
export type RouteTarget = AgentRoute | 'own' | null;

export interface SwitchCopy {
  title: string;
  /** Parameters besides `route`, whose display text the caller translates (see routeLabel). */
  params: { name: string };
  /** Custom routes only: the route's host, " · " and its source label key. */
  description: { host: string; sourceKey: string } | null;
  points: Array<{ title: string; body: string }>;
  confirm: string;
}

/** How a switch target is named in dialogs and toasts: a catalog key for own and gateway, else the route's name. */
export function routeLabel(target: RouteTarget): { key: string } | { text: string } {
  if (target === 'own') return { key: 'main.route.own' };
  if (target === null) return { key: 'main.route.gateway' };
  return { text: target.name };
}

export function switchCopy(
  agent: Pick<Agent, 'id' | 'name' | 'restartRequired'>,
  target: RouteTarget,
): SwitchCopy {
  const names =
    target === 'own' ? standbyCopy(agent.id).ownPoints : [agent.restartRequired ? 'app' : 'sessions'];
  return {
    title: 'main.dialog.switch.title',
    params: { name: agent.name },
    description:
      target !== null && target !== 'own'
        ? { host: target.host, sourceKey: `settings.routes.source.${target.source}` }
        : null,
    points: names.map((p) => ({ title: `main.dialog.switch.${p}.title`, body: `main.dialog.switch.${p}.body` })),
    confirm: 'main.dialog.switch.confirm',
  };
}

const SUCCESS: Record<Exclude<ActionKind, 'install'>, string> = {
  connect: 'main.toast.connected',
  takeover: 'main.toast.connected',
  repair: 'main.toast.repaired',
  reconnect: 'main.toast.reconnected',
  update: 'main.toast.updated',
  disconnect: 'main.toast.disconnected',
};

export function successToastKey(kind: Exclude<ActionKind, 'install'>): string {
  return SUCCESS[kind];
}

export const SIGN_IN_DIALOG = {
  title: 'main.dialog.signIn.title',
  body: 'main.dialog.signIn.body',
  confirm: 'main.dialog.signIn.confirm',
} as const;
