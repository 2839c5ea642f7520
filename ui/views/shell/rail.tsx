// The two navigation rails: agents (with the tool pages below) and settings.
import { Component, type ComponentChildren, type JSX } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { Agent } from '../../gen/records';
import { platform, translate } from '../../model/catalog';
import { version } from '../../client/buildSettings';
import { formatWholeDollars } from '../../model/format';
import { agentKind, statusKey } from '../../model/operations/actions';
import type { SettingsSection, View } from '../../model/appState';
import { AgentIcon, BrandLogo } from '../atoms/agentIcon';
import { IconButton } from '../atoms/iconButton';
import { Icon, type IconName } from '../atoms/icons';
import { NavRow } from '../atoms/navRow';
import { DRAG_REGION } from '../atoms/pane';
import { railGroups, rowLook, type RailGroup } from './railGroups';
import { useRovingRows } from './rovingRows';
import { railShortcutLabel } from './shortcuts';

interface FrameProps {
  label: string;
  collapsed: boolean;
  settings?: boolean;
  onToggle: () => void;
  footer?: ComponentChildren;
  children?: ComponentChildren;
}

function RailFrame({ label, collapsed, settings = false, onToggle, footer, children }: FrameProps): JSX.Element {
  const nav = useRef<HTMLElement>(null);
  const roving = useRovingRows(nav);
  let className = 'rail';
  if (collapsed) className += ' rail--collapsed';
  if (settings) className += ' rail--settings';
  return (
    <nav ref={nav} class={className} aria-label={label} onKeyDown={roving.onKeyDown} onFocusIn={roving.onFocusIn}>
      <div class="rail__top" {...DRAG_REGION}>
        {!collapsed && <BrandLogo class="rail__brand" />}
        <IconButton
          class="rail__toggle"
          icon={collapsed ? 'expand' : 'collapse'}
          label={translate(collapsed ? 'rail.expand' : 'rail.collapse')}
          shortcut={railShortcutLabel(platform)}
          expanded={!collapsed}
          onClick={onToggle}
        />
      </div>
      <div class="rail__tools">{children}</div>
      <div class="rail__footer">{footer}</div>
    </nav>
  );
}

const toolIcon = (name: IconName) => <Icon name={name} size={18} />;

export interface AgentsRailProps {
  agents: readonly Agent[];
  /** The shown agent, current while the agent view is on. */
  currentAgent: string | null;
  view: View;
  collapsed: boolean;
  doctorProblems: number | null;
  /** The usable balance, when signed in and known. */
  balance: number | null;
  updateKnown: boolean;
  onToggle: () => void;
  onSelect: (agent: string) => void;
  onShow: (view: View) => void;
  onSettings: () => void;
}

// The first frame draws as many rows as the window's height can show in the list: a row is at least
// ROW_HEIGHT tall, and the rail's top and the tool rows below the list take more than RAIL_CHROME
// of that height (about 230 pixels).
const ROW_HEIGHT = 32;
const RAIL_CHROME = 200;

function rowsInSight(): number {
  const height = typeof window !== 'undefined' && typeof window.innerHeight === 'number' ? window.innerHeight : 0;
  return Math.ceil((Math.max(height, 900) - RAIL_CHROME) / ROW_HEIGHT);
}

/**
 * How many rows the rail draws now: with a long list of agents, only those in sight on the first
 * frame (and the current one, wherever it is), and every row right after that frame is on screen,
 * so the first page shows without waiting for hundreds of rows out of sight.
 */
function useRowsDrawn(total: number): number {
  const [limit, setLimit] = useState(rowsInSight);
  useEffect(() => {
    if (limit < total) setLimit(Number.POSITIVE_INFINITY);
  }, [limit, total]);
  return limit;
}

/** The first `left` rows of a group, and its current row after them when it lies further down. */
function rowsDrawn(agents: readonly Agent[], left: number, current: string | null): readonly Agent[] {
  if (left >= agents.length) return agents;
  const rows = agents.slice(0, left);
  if (current !== null) {
    const at = agents.findIndex((agent) => agent.id === current);
    if (at >= left) rows.push(agents[at]!);
  }
  return rows;
}

export function AgentsRail(props: AgentsRailProps): JSX.Element {
  const { collapsed } = props;
  const problems = props.doctorProblems ?? 0;
  // Sorting a long rail again on every page change would cost more than drawing the two rows that changed.
  const groups = useMemo(() => railGroups(props.agents), [props.agents]);
  let left = useRowsDrawn(props.agents.length);
  return (
    <RailFrame
      label={translate('rail.label')}
      collapsed={collapsed}
      onToggle={props.onToggle}
      footer={
        <>
          <hr class="rail__separator" />
          <NavRow
            compact={collapsed}
            icon={toolIcon('pulse')}
            label={translate('rail.doctor')}
            {...(problems > 0
              ? { status: String(problems), tone: 'warning', hint: translate('rail.doctor.problems', { count: problems }) }
              : {})}
            current={props.view === 'doctor'}
            onClick={() => props.onShow('doctor')}
          />
          <NavRow
            compact={collapsed}
            icon={toolIcon('layers')}
            label={translate('rail.models')}
            current={props.view === 'models'}
            onClick={() => props.onShow('models')}
          />
          <NavRow
            compact={collapsed}
            icon={toolIcon('bars')}
            label={translate('rail.usage')}
            {...(props.balance !== null ? { status: translate('rail.balance', { amount: formatWholeDollars(props.balance) }) } : {})}
            current={props.view === 'usage'}
            onClick={() => props.onShow('usage')}
          />
          <NavRow
            compact={collapsed}
            icon={toolIcon('gear')}
            label={translate('rail.settings')}
            hint={translate('rail.settings.hint')}
            {...(props.updateKnown ? { status: translate('update.badge'), mark: 'dot' as const } : {})}
            onClick={props.onSettings}
          />
        </>
      }
    >
      {groups.map((group) => {
        const titleId = `rail-group-${group.id}`;
        const rows = rowsDrawn(group.agents, left, props.currentAgent);
        left = Math.max(0, left - group.agents.length);
        return (
          <div class="rail__group" role="group" aria-labelledby={titleId} key={group.id}>
            <h2 class="rail__group-title" id={titleId}>
              <span class={collapsed ? 'rail__group-name visually-hidden' : 'rail__group-name'}>
                {translate(group.id === 'installed' ? 'rail.group.installed' : 'rail.group.missing')}
              </span>
              <span class={collapsed ? 'rail__group-count visually-hidden' : 'rail__group-count'}>{group.agents.length}</span>
            </h2>
            <ul class="rail__list">
              {rows.map((agent) => (
                <AgentRow
                  key={agent.id}
                  agent={agent}
                  compact={collapsed}
                  current={props.view === 'agent' && props.currentAgent === agent.id}
                  onSelect={props.onSelect}
                />
              ))}
            </ul>
          </div>
        );
      })}
    </RailFrame>
  );
}

interface AgentRowProps {
  agent: Agent;
  compact: boolean;
  current: boolean;
  onSelect: (id: string) => void;
}

// A row redraws only when its agent record, its compactness or its being current changes, so
// choosing another agent in a long rail redraws two rows, not all of them.
class AgentRow extends Component<AgentRowProps> {
  override shouldComponentUpdate(next: AgentRowProps): boolean {
    const now = this.props;
    return next.agent !== now.agent || next.compact !== now.compact || next.current !== now.current || next.onSelect !== now.onSelect;
  }

  private readonly select = () => this.props.onSelect(this.props.agent.id);

  override render({ agent, compact, current }: AgentRowProps): JSX.Element {
    const kind = agentKind(agent);
    const look = rowLook(kind);
    return (
      <li>
        <NavRow
          compact={compact}
          icon={<AgentIcon id={agent.id} name={agent.name} size={20} class="nav-row__icon" />}
          bareIcon
          label={agent.name}
          hint={translate(look.hint)}
          {...(look.dot ? { status: translate(statusKey(kind)), mark: 'dot' as const } : {})}
          dimmed={look.dimmed}
          current={current}
          onClick={this.select}
        />
      </li>
    );
  }
}

const SECTIONS: ReadonlyArray<{ id: SettingsSection; icon: IconName }> = [
  { id: 'general', icon: 'gear' },
  { id: 'routes', icon: 'layers' },
  { id: 'account', icon: 'user' },
  { id: 'about', icon: 'info' },
];

export interface SettingsRailProps {
  section: SettingsSection;
  collapsed: boolean;
  updateKnown: boolean;
  onToggle: () => void;
  onOpen: (section: SettingsSection) => void;
  onBack: () => void;
}

export function SettingsRail({ section, collapsed, updateKnown, onToggle, onOpen, onBack }: SettingsRailProps): JSX.Element {
  return (
    <RailFrame
      label={translate('settings.title')}
      collapsed={collapsed}
      settings
      onToggle={onToggle}
      footer={collapsed ? null : <p class="rail__version">{translate('settings.about.app', { version })}</p>}
    >
      <NavRow
        compact={collapsed}
        icon={toolIcon('back')}
        label={translate('settings.back')}
        hint={translate('settings.back.hint')}
        onClick={onBack}
      />
      <h2 class={collapsed ? 'rail__title visually-hidden' : 'rail__title'}>{translate('settings.title')}</h2>
      <ul class="rail__list">
        {SECTIONS.map(({ id, icon }) => (
          <li key={id}>
            <NavRow
              compact={collapsed}
              icon={toolIcon(icon)}
              label={translate(`settings.${id}`)}
              {...(id === 'about' && updateKnown ? { status: translate('update.badge'), mark: 'dot' as const } : {})}
              current={section === id}
              onClick={() => onOpen(id)}
            />
          </li>
        ))}
      </ul>
    </RailFrame>
  );
}
