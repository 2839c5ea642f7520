// The blocks of the agent page, in the order the page model gives them.
import type { ComponentChildren, JSX } from 'preact';
import type { Agent } from '../../gen/records';
import { nodeDownloadUrl } from '../../client/buildSettings';
import { translate, translateMessage } from '../../model/catalog';
import type { Block, CodePackageRow, InstallPhase, InstallRow, MissingPanel, ProblemStrip, RouteList, RouteRow } from '../../model/agentPage';
import { AgentIcon, BrandMark } from '../atoms/agentIcon';
import { Banner, ErrorBanner } from '../atoms/banner';
import { Button } from '../atoms/button';
import { IconButton } from '../atoms/iconButton';
import { Icon } from '../atoms/icons';
import { Link } from '../atoms/link';
import { ListBox, ListRow } from '../atoms/listRow';
import { Section } from '../atoms/section';
import { Spinner } from '../atoms/spinner';
import { StateChip } from '../atoms/stateChip';
import { CommandOutput, InstallPanel, RowProgress, StatusLine } from '../install/installDisplay';
import type { InstallLog } from '../install/installLog';
import { ProjectsPanel, type ProjectsPanelProps } from '../projects/projectsPanel';
import { connectCopy } from '../../model/operations/copy';
import type { ViewApp } from '../app';
import { PendingChanges } from '../config/changeList';
import { ConfigBlock } from '../config/configBlock';
import { WhatHappens } from '../config/whatHappens';
import { ActionButton } from './actionButton';
import type { PageHandlers } from './handlers';

export interface BlockContext {
  readonly app: ViewApp;
  readonly agent: Agent;
  readonly handlers: PageHandlers;
  readonly log: InstallLog | null;
  /** The failed operation's error, for the failure panels of install displays. */
  readonly failure: unknown;
  readonly signedIn: boolean;
  /** What the projects and sessions panel draws and calls. */
  readonly projects: ProjectsPanelProps;
}

function DismissButton({ handlers }: { handlers: PageHandlers }): JSX.Element {
  return <IconButton icon="close" label={translate('main.action.acknowledge')} onClick={handlers.dismiss} />;
}

/** The error of a failed install or prepare, followed by what the installer said. */
export function FailurePanel({ context }: { context: BlockContext }): JSX.Element {
  return (
    <div class="failure-panel">
      {context.failure !== null && context.failure !== undefined && (
        <ErrorBanner error={context.failure} actions={<DismissButton handlers={context.handlers} />} />
      )}
      <CommandOutput log={context.log} />
    </div>
  );
}

function StripBanner({ strip, handlers }: { strip: ProblemStrip; handlers: PageHandlers }): JSX.Element {
  return (
    <Banner
      tone={strip.tone}
      icon={strip.tone === 'neutral' ? 'info' : undefined}
      title={strip.title ? translate(strip.title) : undefined}
      body={translateMessage(strip.body)}
      actions={strip.action ? <ActionButton descriptor={strip.action} handlers={handlers} /> : undefined}
    />
  );
}

function routeKey(row: RouteRow): string {
  if (row.id === 'route') return row.route.id;
  if (row.id === 'missing') return `missing:${row.routeId}`;
  return row.id;
}

function RouteRowView({ row, context }: { row: RouteRow; context: BlockContext }): JSX.Element {
  const { agent, handlers } = context;
  const inUse = row.state === 'in-use';
  let className = 'route';
  if (row.id === 'missing') className += ' route--attention';
  else {
    if (inUse) className += ' route--active';
    if (inUse && row.id === 'gateway') className += ' route--gateway';
    if (row.state === 'attention') className += ' route--attention';
  }

  let mark: ComponentChildren;
  let title: string;
  let subtitle: string;
  if (row.id === 'missing') {
    mark = <Icon name="warning" size={20} />;
    title = row.routeId;
    subtitle = translate('main.thirdParty.missing');
  } else if (row.id === 'route') {
    mark = <Icon name="route" size={20} />;
    title = row.route.name;
    subtitle = `${row.route.host} · ${translate(`settings.routes.source.${row.route.source}`)}`;
  } else if (row.id === 'gateway') {
    mark = <BrandMark class="route__mark" size={24} />;
    title = translate('main.route.gateway');
    subtitle = translateMessage(row.subtitle);
  } else {
    mark = <AgentIcon id={agent.id} name={agent.name} size={24} />;
    title = translate('main.route.own.title', { name: agent.name });
    subtitle = translateMessage(row.subtitle);
  }

  const control = row.control;
  // The default model is changed from the gateway row while it is in use.
  const pickModel = inUse && row.id === 'gateway' ? handlers.pickModel : null;
  let controlView: ComponentChildren = null;
  if (control && 'inUse' in control) {
    controlView = <StateChip tone={row.id === 'gateway' ? 'success' : 'neutral'}>{translate(control.inUse)}</StateChip>;
  } else if (control && 'action' in control) {
    controlView = <ActionButton descriptor={control.action} handlers={handlers} compact />;
  }

  return (
    <li class={className} aria-current={inUse ? 'true' : undefined}>
      <span class="route__icon">{mark}</span>
      <span class="route__text">
        <span class="route__title">{title}</span>
        <span class={row.id === 'missing' ? 'route__subtitle route__subtitle--wrap' : 'route__subtitle'} title={row.id === 'own' || row.id === 'gateway' ? subtitle : undefined}>
          {subtitle}
        </span>
      </span>
      {pickModel && <IconButton small icon="pencil" class="route__model" label={translate('tip.changeModel')} onClick={pickModel} />}
      {controlView !== null && <span class="route__control">{controlView}</span>}
    </li>
  );
}

function RouteListView({ list, title, context }: { list: RouteList; title: string; context: BlockContext }): JSX.Element {
  const { agent, handlers, signedIn } = context;
  const custom = list.rows.some((row) => row.id === 'route' || row.id === 'missing');
  const manage = custom || (!signedIn && agent.id !== 'workbuddy');
  return (
    <Section
      title={translate(title)}
      id="routes"
      action={manage ? <IconButton small icon="gear" label={translate('tip.manageRoutes')} onClick={handlers.manageRoutes} /> : undefined}
    >
      <ul class="routes">
        {list.rows.map((row) => (
          <RouteRowView key={routeKey(row)} row={row} context={context} />
        ))}
      </ul>
      {list.back && (
        <p class="note routes__back">
          <ActionButton descriptor={{ ...list.back, quiet: true }} handlers={handlers} />
        </p>
      )}
    </Section>
  );
}

function LaunchCard({ context }: { context: BlockContext }): JSX.Element {
  const { agent, handlers, signedIn } = context;
  return (
    <Section title={translate('main.route.title')} id="launch">
      <ul class="routes">
        <li class="route route--note">
          <span class="route__icon">
            <BrandMark class="route__mark" size={24} />
          </span>
          <span class="route__text">
            <span class="route__title">{translate('main.launch.title')}</span>
            <span class="route__subtitle route__subtitle--wrap">{translate('main.launchNote', { name: agent.name })}</span>
          </span>
          {!signedIn && agent.routeId === null && (
            <span class="route__control">
              <Button size="small" onClick={handlers.signIn}>
                {translate('action.signInToQorAI')}
              </Button>
            </span>
          )}
        </li>
      </ul>
    </Section>
  );
}

function MissingPanelView({ panel, context }: { panel: MissingPanel; context: BlockContext }): JSX.Element {
  const { agent, handlers, log } = context;
  return (
    <div class="missing">
      <AgentIcon id={agent.id} name={agent.name} size={48} />
      <p class="missing__body">{translateMessage(panel.body)}</p>
      {panel.action && <ActionButton descriptor={panel.action} handlers={handlers} />}
      {panel.phase === 'running' && (
        <div class="missing__progress">
          <InstallPanel log={log} />
        </div>
      )}
      {panel.phase === 'failed' && (
        <div class="missing__progress">
          <FailurePanel context={context} />
        </div>
      )}
      {panel.launchNote && <p class="note missing__note">{translate('main.launchNote', { name: agent.name })}</p>}
    </div>
  );
}

function rowDetail(phase: InstallPhase, log: InstallLog | null, idle: string): ComponentChildren {
  return phase === 'running' ? <StatusLine log={log} /> : idle;
}

function rowBelow(phase: InstallPhase, context: BlockContext): ComponentChildren {
  if (phase === 'running') return <RowProgress log={context.log} />;
  if (phase === 'failed') return <FailurePanel context={context} />;
  return null;
}

function InstallRowView({ row, context }: { row: InstallRow; context: BlockContext }): JSX.Element {
  let idle: string;
  if (row.installed) idle = row.version ? translate('main.version.installed', { version: row.version }) : translate('main.version.installedUnknown');
  else idle = translate('main.installs.absent');
  return (
    <ListRow
      title={translate(row.surface === 'app' ? 'main.installs.app' : 'main.installs.cli')}
      detail={rowDetail(row.phase, context.log, idle)}
      note={row.note ? translate(row.note) : undefined}
      below={rowBelow(row.phase, context)}
      class="install-row"
    >
      {row.phase === 'running' && <Spinner silent />}
      {row.action && <ActionButton descriptor={row.action} handlers={context.handlers} compact />}
    </ListRow>
  );
}

function CodePackageView({ row, context }: { row: CodePackageRow; context: BlockContext }): JSX.Element {
  return (
    <Section title={translate('main.bundled.title')} id="bundled">
      <ListBox>
        <ListRow
          title={translate('main.bundled.name', { version: row.version })}
          detail={rowDetail(row.phase, context.log, translate('main.bundled.stuck'))}
          note={translate('main.bundled.note')}
          below={rowBelow(row.phase, context)}
          class="install-row"
        >
          {row.phase === 'running' && <Spinner silent />}
          {row.action && <ActionButton descriptor={row.action} handlers={context.handlers} compact />}
        </ListRow>
      </ListBox>
    </Section>
  );
}

export function BlockView({ block, context }: { block: Block; context: BlockContext }): JSX.Element | null {
  const { agent, handlers } = context;
  switch (block.kind) {
    case 'failure':
      return <ErrorBanner error={block.error} actions={<DismissButton handlers={handlers} />} />;
    case 'node-needed':
      return (
        <Banner
          tone="warning"
          title={translate('main.node.title')}
          body={translate('main.node.body', { name: agent.name })}
          actions={
            <>
              <Link href={nodeDownloadUrl} variant="default" size="small" icon="external">
                {translate('main.node.action')}
              </Link>
              <DismissButton handlers={handlers} />
            </>
          }
        />
      );
    case 'strip':
    case 'routes-problem':
      return <StripBanner strip={block.strip} handlers={handlers} />;
    case 'routes':
      return <RouteListView list={block.list} title="main.route.title" context={context} />;
    case 'third-party':
      return <RouteListView list={block.list} title="main.thirdParty.title" context={context} />;
    case 'launch-card':
      return <LaunchCard context={context} />;
    case 'byok-note':
      return (
        <Banner
          icon="route"
          body={translate('main.route.byokHint')}
          actions={
            <Button size="small" onClick={handlers.manageRoutes}>
              {translate('main.route.byokAction')}
            </Button>
          }
        />
      );
    case 'missing':
      return <MissingPanelView panel={block.panel} context={context} />;
    case 'installs':
      return (
        <Section title={translate('main.installs.title')} id="installs">
          <ListBox>
            {block.rows.map((row) => (
              <InstallRowView key={row.surface} row={row} context={context} />
            ))}
          </ListBox>
        </Section>
      );
    case 'bundled-code':
      return <CodePackageView row={block.row} context={context} />;
    case 'experimental-note':
      return <p class="note">{translate('main.experimentalNote', { name: agent.name })}</p>;
    case 'versions':
      return (
        <p class={block.line.update ? 'note note--small detail__versions detail__versions--update' : 'note note--small detail__versions'}>
          {block.line.parts.map(translateMessage).join(' · ')}
        </p>
      );
    case 'projects':
      return <ProjectsPanel {...context.projects} />;
    case 'changes':
      return <PendingChanges app={context.app} agentId={agent.id} />;
    case 'config':
      return <ConfigBlock app={context.app} agent={agent} reveal={handlers.reveal} />;
    case 'what-happens':
      return <WhatHappens app={context.app} agentId={agent.id} copy={connectCopy(agent.id)} signedIn={context.signedIn} />;
  }
}
