// The agent page: header, state chip, more menu, the blocks the page model orders, and the dialogs.
import type { JSX } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { Agent } from '../../gen/records';
import { revealPath } from '../../client/host';
import { translate, translateMessage } from '../../model/catalog';
import { agentPageModel, type AgentPageModel, type UninstallPlan } from '../../model/agentPage';
import { operationOf, type AppState } from '../../model/appState';
import { hasValue, type Loader, type LoadState } from '../../model/loader';
import { canOpenProjects, hasStaleVersions, sessionsLoader, versionsLoader } from '../../model/overview/answers';
import { mergedVersions } from '../../model/overview/shown';
import { createFlowContext } from '../../model/operations/flow';
import { startInstall, type RecordProgress } from '../../model/operations/install';
import { chooseFolder, openApp, openNeedsSignIn, openTerminal } from '../../model/operations/open';
import { conflictStore } from '../../model/config/conflicts';
import { changeModel } from '../../model/operations/changes';
import { startAction } from '../../model/operations/start';
import { switchRoute } from '../../model/operations/switchRoute';
import { uninstallFlow } from '../../model/operations/uninstall';
import { logProblem } from '../../model/problems';
import { reloadSettled } from '../../model/sessions';
import { ModelPicker } from '../models/modelPicker';
import type { ViewApp } from '../app';
import { AgentIcon } from '../atoms/agentIcon';
import { IconButton } from '../atoms/iconButton';
import { Menu, type MenuItem } from '../atoms/menu';
import { Pane } from '../atoms/pane';
import { StateChip } from '../atoms/stateChip';
import type { InstallLog } from '../install/installLog';
import { useSelector } from '../useStore';
import { useSource, type Source } from '../useSource';
import { ActionButton } from './actionButton';
import { FreshChangeList } from '../config/changeList';
import { BlockView, type BlockContext } from './blocks';
import { IntentDialog, SignInDialog, SwitchDialog, UninstallDialog, type Pending } from './dialogs';
import type { Opening, PageHandlers, Surface } from './handlers';

export interface AgentPageProps {
  app: ViewApp;
  agent: Agent;
  log: InstallLog | null;
  record: RecordProgress;
}

const NOTHING: Source<LoadState<never>> = { getSnapshot: () => ({ status: 'loading' }), subscribe: () => () => undefined };

/** Starts a loader while the page shows (and while `key` stays) and drops it when the page goes. */
function useLoad<T>(make: (() => Loader<T>) | null, key: string): { loader: Loader<T> | null; state: LoadState<T> } {
  const loader = useMemo(() => make?.() ?? null, [key]);
  useEffect(() => {
    if (!loader) return;
    loader.start();
    return () => loader.stop();
  }, [loader]);
  const state: LoadState<T> = useSource<LoadState<T>>(loader ?? NOTHING);
  return { loader, state };
}

function useLoaded<T>(make: (() => Loader<T>) | null, key: string): T | null {
  const { loader, state } = useLoad(make, key);
  return loader && hasValue(state) ? state.value : null;
}

export function moreMenuItems(agent: Agent, model: AgentPageModel, handlers: PageHandlers): MenuItem[] {
  const items: MenuItem[] = [];
  if (model.more.includes('usage')) items.push({ key: 'usage', title: translate('main.more.usage'), icon: 'bars', onSelect: handlers.showUsage });
  if (model.more.includes('reveal') && agent.configFile) {
    const file = agent.configFile;
    items.push({ key: 'reveal', title: translate('main.more.reveal'), icon: 'folder', onSelect: () => handlers.reveal(file) });
  }
  const first = items.length;
  if (model.disconnect) {
    const action = model.disconnect;
    items.push({
      key: 'disconnect',
      title: translate(action.label),
      icon: 'unplug',
      danger: true,
      disabled: action.status !== 'ready',
      onSelect: () => handlers.start('disconnect'),
    });
  }
  const several = model.uninstalls.length >= 2;
  for (const plan of model.uninstalls) {
    items.push({
      key: `uninstall-${plan.surface}`,
      title: translate(several ? `main.more.uninstall.${plan.surface}` : 'main.more.uninstall'),
      icon: 'trash',
      danger: true,
      disabled: plan.status !== 'ready',
      onSelect: () => handlers.uninstall(plan.surface),
    });
  }
  const separated = items[first];
  if (first > 0 && separated) items[first] = { ...separated, separated: true };
  return items;
}

export function AgentPage({ app, agent, log, record }: AgentPageProps): JSX.Element {
  const operation = useSelector(app.store, (state: AppState) => operationOf(state, agent.id));
  const overview = useSelector(app.store, (state: AppState) => (state.overview.status === 'ready' ? state.overview.overview : null));
  const [pending, setPending] = useState<Pending>(null);
  const [opening, setOpening] = useState<Opening>(null);
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  const sessionsLoad = useLoad(
    canOpenProjects(agent) ? () => sessionsLoader(app, agent.id) : null,
    `sessions:${agent.id}:${canOpenProjects(agent)}`,
  );
  const sessions = sessionsLoad.loader && hasValue(sessionsLoad.state) ? sessionsLoad.state.value : null;
  const staleVersions = hasStaleVersions(agent);
  const versions = useLoaded(staleVersions ? () => versionsLoader(app, agent) : null, `versions:${staleVersions}:${agent.appVersion}:${agent.cliVersion}:${agent.appPath}`);

  const signedIn = overview?.account != null;
  const model = useMemo(
    () =>
      agentPageModel({
        agent,
        operation,
        recents: overview?.recents ?? [],
        sessions: sessions?.sessions ?? null,
        gatewayHost: overview?.gatewayHost ?? '',
        installLog: log,
        signedIn,
        versions: mergedVersions(agent.versions, versions?.surfaces) as Agent['versions'],
      }),
    [agent, operation, overview, sessions, log, signedIn, versions],
  );

  const context = useMemo(() => createFlowContext(app), [app]);
  const handlers = pageHandlers(app, agent, model, record, context, opening, (next) => alive.current && setOpening(next), setPending);

  const close = () => setPending(null);
  // A yes/no dialog closes first, then gives its answer to whoever asked.
  const answeredBy = (resolve: (confirmed: boolean) => void) => ({
    onCancel: () => {
      close();
      resolve(false);
    },
    onConfirm: () => {
      close();
      resolve(true);
    },
  });
  let dialog: JSX.Element | null = null;
  if (pending?.kind === 'sign-in') {
    dialog = (
      <SignInDialog
        agent={agent}
        onCancel={close}
        onConfirm={() => {
          close();
          app.actions.show('login');
        }}
      />
    );
  } else if (pending?.kind === 'switch') {
    dialog = (
      <SwitchDialog
        agent={agent}
        target={pending.target}
        copy={pending.copy}
        {...answeredBy(pending.resolve)}
      />
    );
  } else if (pending?.kind === 'intent') {
    dialog = (
      <IntentDialog
        agent={agent}
        copy={pending.copy}
        {...answeredBy(pending.resolve)}
      >
        {pending.copy.intent !== 'disconnect' && <FreshChangeList app={app} agentId={agent.id} />}
      </IntentDialog>
    );
  } else if (pending?.kind === 'model') {
    dialog = (
      <ModelPicker
        app={app}
        name={agent.name}
        current={agent.defaultModel}
        note={model.model.note}
        onCancel={close}
        onPick={(chosen) => {
          close();
          void changeModel(context, agent, chosen).then((conflicts) => {
            // The settings panel keeps them until closed or replaced by the next change.
            if (conflicts !== null) conflictStore(app).dispatch({ type: 'reported', agent: agent.id, conflicts });
          });
        }}
      />
    );
  } else if (pending?.kind === 'uninstall') {
    const plan = pending.plan;
    dialog = (
      <UninstallDialog
        agent={agent}
        plan={plan}
        onCancel={close}
        onConfirm={() => {
          close();
          void uninstallFlow(context, agent, plan.surface as Surface, record);
        }}
      />
    );
  }

  const blockContext: BlockContext = {
    app,
    agent,
    handlers,
    log,
    failure: operation.state === 'failed' ? operation.error : null,
    signedIn,
    projects: {
      agentName: agent.name,
      projects: model.projects,
      sessions: sessionsLoad.state,
      routeName: model.routeName,
      openStatus: opening !== null ? { blocked: 'main.disabled.busy' } : model.openStatus,
      onOpen: handlers.openIn,
      onResume: handlers.resume,
      onChoose: handlers.choose,
      onRetry: () => sessionsLoad.loader?.reload(),
      onDelete: async (chosen) => {
        const report = await app.actions.deleteSessions(agent.id, chosen);
        if (sessionsLoad.loader) await reloadSettled(sessionsLoad.loader);
        return report.failures;
      },
    },
  };
  const items = moreMenuItems(agent, model, handlers);
  const chip = model.chip;

  return (
    <Pane
      class="detail"
      nameId="detail-name"
      name={agent.name}
      lead={<AgentIcon id={agent.id} name={agent.name} size={22} />}
      after={
        <StateChip tone={chip.tone}>
          {translate(chip.state)}
          {chip.route && (
            <>
              {' · '}
              <b class="state-chip__route">{translateMessage(chip.route)}</b>
            </>
          )}
        </StateChip>
      }
      actions={
        model.header || items.length > 0 ? (
          <>
            {model.header && <ActionButton descriptor={model.header} handlers={handlers} />}
            {items.length > 0 && (
              <Menu
                right
                label={translate('main.action.more')}
                items={items}
                trigger={(props) => <IconButton {...props} icon="more" label={translate('main.action.more')} />}
              />
            )}
          </>
        ) : undefined
      }
      dialogs={dialog}
    >
      <div class="screen__stack detail__blocks">
        {model.blocks.map((block) => (
          <BlockView key={block.kind} block={block} context={blockContext} />
        ))}
      </div>
    </Pane>
  );
}

function pageHandlers(
  app: ViewApp,
  agent: Agent,
  model: AgentPageModel,
  record: RecordProgress,
  context: ReturnType<typeof createFlowContext>,
  opening: Opening,
  setOpening: (next: Opening) => void,
  setPending: (next: Pending) => void,
): PageHandlers {
  const signInDialog = () => setPending({ kind: 'sign-in' });
  const whileOpening = (what: Exclude<Opening, null>, run: () => Promise<void>) => {
    setOpening(what);
    void run().finally(() => setOpening(null));
  };
  const ask = (make: (resolve: (confirmed: boolean) => void) => Pending) =>
    new Promise<boolean>((resolve) => setPending(make(resolve)));

  return {
    opening,
    // The split button stays one while projects cannot be opened: disabled, with its reason.
    projects: model.projects,
    start: (kind) => {
      void startAction(context, kind, agent, { signIn: signInDialog, confirm: (copy) => ask((resolve) => ({ kind: 'intent', copy, resolve })) }, record);
    },
    install: (surface) => void startInstall(context, agent, { surface }, record),
    prepare: () => void startInstall(context, agent, { prepare: true }, record),
    uninstall: (surface) => {
      const plan: UninstallPlan | undefined = model.uninstalls.find((candidate) => candidate.surface === surface);
      if (plan) setPending({ kind: 'uninstall', plan });
    },
    openApp: () => whileOpening('app', () => openApp(context, agent)),
    openIn: (folder) => {
      if (needsSignInToOpen()) return signInDialog();
      whileOpening('terminal', () => openTerminal(context, agent, folder, { signIn: signInDialog }));
    },
    resume: (folder, session) => {
      if (needsSignInToOpen()) return signInDialog();
      whileOpening('terminal', () => openTerminal(context, agent, folder, { signIn: signInDialog }, session));
    },
    choose: () => {
      if (needsSignInToOpen()) return signInDialog();
      whileOpening('terminal', () => chooseFolder(context, agent, { signIn: signInDialog }));
    },
    reveal: (path) => {
      revealPath(path).catch((error: unknown) => {
        logProblem('detail: could not reveal the config file', error);
        app.actions.toast({ tone: 'warning', message: translate('main.toast.revealFailed') });
      });
    },
    dismiss: () => {
      if (context.operationState(agent.id) === 'failed') app.actions.dismiss(agent.id);
    },
    showUsage: () => app.actions.show('usage'),
    useRoute: (route) => {
      void switchRoute(context, agent, route, {
        signIn: signInDialog,
        confirm: (copy, target) => ask((resolve) => ({ kind: 'switch', target, copy, resolve })),
      });
    },
    manageRoutes: () => app.actions.openSettings('routes'),
    signIn: () => app.actions.show('login'),
    pickModel: model.model.changeable ? () => setPending({ kind: 'model' }) : null,
  };

  function needsSignInToOpen(): boolean {
    return openNeedsSignIn(agent, context.signedIn());
  }
}
