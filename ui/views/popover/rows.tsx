// The popover's lists: agents that need attention, one row per installed agent, and the project
// choices of an expanded row.
import type { JSX } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { translate } from '../../model/catalog';
import { shortenHome } from '../../model/format';
import { hasValue, type LoadState } from '../../model/loader';
import { choicesId, planAction, projectChoices, type AttentionEntry, type Plan, type PopoverAction, type PopoverRow, type ProjectChoice } from '../../model/popover/model';
import type { PopoverState } from '../../model/machines/popover';
import type { SessionList } from '../../model/records';
import { AgentIcon } from '../atoms/agentIcon';
import { ErrorBanner } from '../atoms/banner';
import { IconButton } from '../atoms/iconButton';
import { Icon, type IconName } from '../atoms/icons';
import { NavRow } from '../atoms/navRow';
import { QuietFailure } from '../atoms/quietFailure';
import { Skeleton } from '../atoms/skeleton';

export type Activate = (row: string, name: string, action: PopoverAction) => void;

export function StepFailure({ step, keys }: { step: PopoverState; keys: readonly string[] }): JSX.Element | null {
  if (step.state !== 'failed' || !keys.includes(step.row)) return null;
  return <ErrorBanner class="popover__failure" error={step.error} title={translate('popover.failed', { name: step.name })} />;
}

export function AttentionList({ entries, step, activate }: { entries: readonly AttentionEntry[]; step: PopoverState; activate: Activate }): JSX.Element | null {
  if (entries.length === 0) return null;
  return (
    <>
      <ul class="popover__list popover__attention" aria-label={translate('popover.attention.label')}>
        {entries.map((entry) => (
          <li key={entry.key}>
            <NavRow
              icon={<AgentIcon id={entry.agent.id} name={entry.agent.name} size={22} />}
              label={entry.agent.name}
              detail={translate(entry.status)}
              hint={translate('popover.attention.hint')}
              onClick={() => activate(entry.key, entry.agent.name, entry.action)}
            />
          </li>
        ))}
      </ul>
      <StepFailure step={step} keys={entries.map((entry) => entry.key)} />
    </>
  );
}

interface PlanLook {
  readonly detail: string;
  readonly hint: string;
  readonly accessory: IconName | null;
}

export function planLook(plan: Plan, name: string): PlanLook {
  switch (plan.kind) {
    case 'app':
      return { detail: translate('popover.openApp'), hint: translate('popover.openApp'), accessory: null };
    case 'project':
      return { detail: plan.name, hint: translate('popover.openProject', { project: plan.name }), accessory: 'terminal' };
    case 'choose':
      return { detail: translate('popover.choose'), hint: translate('popover.chooseHint'), accessory: 'folder-plus' };
    case 'connect':
      return { detail: translate('popover.connect'), hint: translate('popover.connectHint', { name }), accessory: null };
    case 'blocked':
      return { detail: translate('main.openBlocked'), hint: translate('main.openBlocked'), accessory: null };
  }
}

export interface ToolRowProps {
  row: PopoverRow;
  step: PopoverState;
  expanded: boolean;
  sessions: LoadState<SessionList> | null;
  activate: Activate;
  toggle: (row: string) => void;
  reloadSessions: () => void;
}

export function ToolRow({ row, step, expanded, sessions, activate, toggle, reloadSessions }: ToolRowProps): JSX.Element {
  const { agent, plan, choice, mark } = row;
  const look = planLook(plan, agent.name);
  const action = planAction(agent.id, plan);
  const opening = step.state === 'running' && step.row === row.key;
  const status = mark.kind === null ? undefined : translate(mark.kind === 'action' ? 'popover.connectAction' : mark.status);
  const main = (
    <NavRow
      class="popover__main"
      icon={<AgentIcon id={agent.id} name={agent.name} size={22} />}
      label={agent.name}
      detail={opening ? translate('popover.opening') : look.detail}
      hint={look.hint}
      accessory={look.accessory ? <Icon name={look.accessory} size={14} class="nav-row__symbol" /> : undefined}
      status={status}
      mark={mark.kind ?? undefined}
      disabled={action === null}
      onClick={action ? () => activate(row.key, agent.name, action) : undefined}
    />
  );
  const listId = choicesId(agent.id);
  return (
    <li>
      <div class="popover__row">
        {/* A disabled button shows no title of its own, so the wrapper carries the hint. */}
        {action === null ? (
          <span class="popover__blocked" title={look.hint}>
            {main}
          </span>
        ) : (
          main
        )}
        {choice?.kind === 'choose' && (
          <IconButton
            icon="folder-plus"
            label={translate('popover.chooseTerminal')}
            small
            class="popover__side"
            onClick={() => activate(row.key, agent.name, { type: 'main', navigation: { view: 'choose-folder', agent: agent.id } })}
          />
        )}
        {choice?.kind === 'projects' && (
          <IconButton
            icon="chevron-down"
            label={translate('popover.chooseProject')}
            small
            class={expanded ? 'popover__side popover__toggle popover__toggle--open' : 'popover__side popover__toggle'}
            expanded={expanded}
            aria-controls={listId}
            data-row={row.key}
            onClick={() => toggle(row.key)}
          />
        )}
      </div>
      {expanded && choice?.kind === 'projects' && (
        <ChoicesList
          id={listId}
          row={row}
          items={projectChoices(agent.id, choice.projects, sessions && hasValue(sessions) ? sessions.value : null)}
          loading={sessions === null || sessions.status === 'loading'}
          failed={sessions?.status === 'failed'}
          count={choice.projects.length}
          activate={activate}
          reload={reloadSessions}
        />
      )}
    </li>
  );
}

interface ChoicesProps {
  id: string;
  row: PopoverRow;
  items: readonly ProjectChoice[];
  loading: boolean;
  failed: boolean;
  count: number;
  activate: Activate;
  reload: () => void;
}

function ChoicesList({ id, row, items, loading, failed, count, activate, reload }: ChoicesProps): JSX.Element {
  const list = useRef<HTMLUListElement>(null);
  useLayoutEffect(() => {
    list.current?.querySelector<HTMLElement>('button:not([disabled])')?.focus();
  }, []);
  const name = row.agent.name;
  const run = (action: PopoverAction) => activate(row.key, name, action);
  const shown = loading ? items.filter((item) => item.project === null) : items;
  return (
    <ul class="popover__list popover__choices" id={id} ref={list} aria-label={translate('popover.projects', { name })}>
      {loading && (
        <li class="popover__skeleton">
          <Skeleton lines={Math.max(1, count)} label={translate('main.sessions.loading')} />
        </li>
      )}
      {shown.map((item) => (
        <li key={item.key}>
          <Choice item={item} run={run} />
        </li>
      ))}
      {failed && !loading && (
        <li>
          <QuietFailure message={translate('main.sessions.failed')} onRetry={reload} />
        </li>
      )}
    </ul>
  );
}

const small = (name: IconName) => <Icon name={name} size={14} />;

function Choice({ item, run }: { item: ProjectChoice; run: (action: PopoverAction) => void }): JSX.Element {
  const { project } = item;
  if (project === null) {
    return <NavRow icon={small('folder-plus')} label={translate('popover.chooseOther')} hint={translate('popover.chooseHint')} onClick={() => run(item.action)} />;
  }
  const folder = shortenHome(project.dir);
  if (item.resume === undefined || item.fresh === undefined) {
    return (
      <NavRow
        icon={small('terminal')}
        label={project.name}
        hint={`${translate('popover.openProject', { project: project.name })} — ${folder}`}
        onClick={() => run(item.action)}
      />
    );
  }
  const fresh = item.fresh;
  return (
    <div class="popover__row">
      <NavRow
        class="popover__main"
        icon={small('play')}
        label={project.name}
        detail={item.resume.title ?? translate('main.sessions.untitled')}
        hint={`${translate('popover.continue')} — ${folder}`}
        onClick={() => run(item.action)}
      />
      <IconButton
        icon="plus"
        label={translate('main.sessions.newHint', { project: project.name })}
        small
        class="popover__side"
        onClick={() => run(fresh)}
      />
    </div>
  );
}
