// Route rows of the agent page: own settings, the gateway and custom routes, with their controls.
import type { Agent, AgentRoute } from '../../gen/records';
import type { AgentKind } from '../operations/actions';
import { connectCopy, standbyCopy } from '../operations/copy';
import { outdatedReason } from '../records';
import {
  operationAction,
  useRouteAction,
  type ActionDescriptor,
  type Message,
  type OperationView,
  type RouteMode,
} from './descriptors';

export type RouteRowState = 'in-use' | 'standby' | 'attention';

export type RouteControl = null | { inUse: string } | { action: ActionDescriptor };

export type RouteRow =
  | { id: 'own' | 'gateway'; state: RouteRowState; subtitle: Message; control: RouteControl }
  | { id: 'route'; route: AgentRoute; state: RouteRowState; subtitle: null; control: RouteControl }
  | { id: 'missing'; routeId: string; state: 'attention'; subtitle: Message; control: null };

export interface RouteList {
  mode: RouteMode | null;
  rows: RouteRow[];
  /** The quiet switch back to the gateway under a list of custom routes only. */
  back: ActionDescriptor | null;
}

export function routeMode(kind: AgentKind): RouteMode | null {
  if (kind === 'launch') return 'default';
  if (kind === 'connectable' || kind === 'connected' || kind === 'outdated' || kind === 'standby') return 'switch';
  return null;
}

/** The custom route in use; an agent on its own settings uses none, whatever its record says. */
export function routeInUse(agent: Pick<Agent, 'routeId'>, kind: AgentKind): string | null {
  return kind === 'standby' ? null : agent.routeId;
}

export function routeName(agent: Pick<Agent, 'routeId' | 'routes'>, kind: AgentKind): string | null {
  const id = routeInUse(agent, kind);
  if (routeMode(kind) !== 'switch' || id === null) return null;
  return agent.routes.find((r) => r.id === id)?.name ?? id;
}

export interface RouteInputs {
  agent: Agent;
  kind: AgentKind;
  op: OperationView;
  gatewayHost: string;
  signedIn: boolean;
}

function msg(key: string, params: Message['params'] = {}): Message {
  return { key, params };
}

function act(action: ActionDescriptor | null): RouteControl {
  return action === null ? null : { action };
}

type Fixed = { state: RouteRowState; subtitle: Message; control?: RouteControl };

function fixedRow(id: 'own' | 'gateway', f: Fixed): RouteRow {
  const control = f.control !== undefined ? f.control : f.state === 'in-use' ? { inUse: 'main.route.inUse' } : null;
  return { id, state: f.state, subtitle: f.subtitle, control };
}

function ownAndGateway(input: RouteInputs, mode: RouteMode | null, customInUse: boolean): [Fixed, Fixed] | null {
  const { agent, kind, op, gatewayHost: host, signedIn } = input;
  const name = agent.name;

  let ownControl: RouteControl;
  if (agent.standby && mode === 'switch') {
    ownControl = { action: useRouteAction(agent, op, 'own', 'switch') };
  } else {
    const disconnect = operationAction(agent, op, 'disconnect', false);
    if (disconnect === null) ownControl = null;
    else if (disconnect.status === 'running') ownControl = { action: disconnect };
    else
      ownControl = {
        action: {
          ...disconnect,
          label: 'main.thirdParty.switch.use',
          icon: 'swap',
          tooltip: msg('tip.switchOwn', { name }),
        },
      };
  }
  const defaultOwn: Fixed = { state: 'standby', subtitle: msg('main.route.own.backedUp', { name }), control: ownControl };
  const gatewaySwitch: RouteControl = { action: useRouteAction(agent, op, null, 'switch') };

  if (customInUse && mode === 'switch') {
    return [defaultOwn, { state: 'standby', subtitle: msg('main.route.gateway.viaRoute', { host }), control: gatewaySwitch }];
  }
  switch (kind) {
    case 'standby': {
      const copy = standbyCopy(agent.id);
      return [
        { state: 'in-use', subtitle: msg(copy.ownNote, { name }) },
        { state: 'standby', subtitle: msg(copy.gatewayNote, { name, host }), control: gatewaySwitch },
      ];
    }
    case 'connected':
      return [
        defaultOwn,
        {
          state: 'in-use',
          subtitle:
            agent.defaultModel === null
              ? msg('main.route.gateway.active', { host })
              : msg('main.route.gateway.activeModel', { host, model: agent.defaultModel }),
        },
      ];
    case 'outdated':
      return [
        defaultOwn,
        {
          state: 'attention',
          subtitle: msg(`main.route.gateway.outdated.${outdatedReason(agent)}`, { host }),
          control: act(operationAction(agent, op, 'update', false)),
        },
      ];
    case 'foreign':
      return [
        { state: 'standby', subtitle: msg('main.connection.note.foreign', { name }), control: null },
        { state: 'in-use', subtitle: msg('main.route.gateway.foreign', { host }) },
      ];
    case 'connectable': {
      const copy = connectCopy(agent.id);
      return [
        { state: 'in-use', subtitle: msg(copy.ownNote, { name }) },
        {
          state: 'standby',
          subtitle: signedIn ? msg(copy.gatewayNote, { name, host }) : msg('main.route.gateway.signIn', { name }),
          control: act(operationAction(agent, op, 'connect', false)),
        },
      ];
    }
    case 'overridden':
      return [
        { state: 'in-use', subtitle: msg('main.route.own.overridden', { name }) },
        {
          state: 'attention',
          subtitle: msg('main.route.gateway.overridden', { host }),
          control: act(operationAction(agent, op, 'reconnect', false)),
        },
      ];
    case 'broken':
      return [
        defaultOwn,
        {
          state: 'attention',
          subtitle: msg('main.route.gateway.broken', { host }),
          control: act(operationAction(agent, op, 'repair', false)),
        },
      ];
    default:
      return null;
  }
}

/** The route list of the page, or null when the agent has nothing to choose between. */
export function routeList(input: RouteInputs): RouteList | null {
  const { agent, kind, op } = input;
  const mode = routeMode(kind);
  const inUse = routeInUse(agent, kind);
  const customExists = mode !== null && (agent.routes.length > 0 || inUse !== null);
  const customInUse = customExists && inUse !== null;

  const custom: RouteRow[] = [];
  if (customExists && mode !== null) {
    for (const route of agent.routes) {
      const used = route.id === inUse;
      custom.push({
        id: 'route',
        route,
        state: used ? 'in-use' : 'standby',
        subtitle: null,
        control: used
          ? { inUse: mode === 'default' ? 'main.thirdParty.default.inUse' : 'main.thirdParty.switch.inUse' }
          : { action: useRouteAction(agent, op, route, mode) },
      });
    }
    if (inUse !== null && !agent.routes.some((r) => r.id === inUse)) {
      custom.push({
        id: 'missing',
        routeId: inUse,
        state: 'attention',
        subtitle: msg('main.thirdParty.missing', { route: inUse }),
        control: null,
      });
    }
  }

  const fixed = ownAndGateway(input, mode, customInUse);
  if (fixed !== null) {
    return { mode, rows: [fixedRow('own', fixed[0]), fixedRow('gateway', fixed[1]), ...custom], back: null };
  }
  if (custom.length === 0) return null;
  let back: ActionDescriptor | null = null;
  if (customInUse) {
    const useGateway = useRouteAction(agent, op, null, mode ?? 'switch', true);
    back = {
      ...useGateway,
      label: 'main.thirdParty.backToGateway',
      icon: 'back',
      tooltip: msg('main.thirdParty.backToGateway'),
    };
  }
  return { mode, rows: custom, back };
}

export type ChipTone = 'success' | 'hollow' | 'neutral' | 'danger';

export interface StatusChip {
  tone: ChipTone;
  state: string;
  route: Message | null;
}

const CHIP: Record<AgentKind, [ChipTone, string | null]> = {
  connected: ['success', 'main.route.gateway'],
  foreign: ['success', 'main.route.gateway'],
  standby: ['hollow', 'main.route.own'],
  launch: ['neutral', 'main.route.launch'],
  connectable: ['hollow', 'main.route.own'],
  broken: ['danger', 'main.route.gateway'],
  overridden: ['danger', 'main.route.other'],
  outdated: ['danger', 'main.route.gateway'],
  unreadable: ['danger', null],
  absent: ['hollow', null],
  unsupported: ['hollow', null],
};

export function statusChip(kind: AgentKind, state: string, name: string | null): StatusChip {
  const [tone, route] = CHIP[kind];
  if (name !== null) return { tone, state, route: msg('main.route.tool', { tool: name }) };
  return { tone, state, route: route === null ? null : msg(route) };
}
