// The agent page's connection settings block: loads the configuration and runs preference changes.
import type { JSX } from 'preact';
import { useCallback, useMemo } from 'preact/hooks';
import type { Agent } from '../../gen/records';
import { operationOf, type AppState } from '../../model/appState';
import { conflictStore, conflictsOf, type ConflictMap } from '../../model/config/conflicts';
import { openMemory } from '../../model/config/disclosures';
import { changePreference } from '../../model/operations/changes';
import { createFlowContext } from '../../model/operations/flow';
import { configLoader, hasConfig } from '../../model/overview/answers';
import type { PreferenceField, PreferenceOption } from '../../model/records';
import type { ViewApp } from '../app';
import { useSelector } from '../useStore';
import { useSource } from '../useSource';
import { useRunning } from './changeList';
import { ConfigPanel } from './configPanel';

export interface ConfigBlockProps {
  app: ViewApp;
  agent: Agent;
  reveal: (path: string) => void;
}

function LoadedPanel({ app, agent, reveal }: ConfigBlockProps): JSX.Element | null {
  const loader = useMemo(() => configLoader(app, agent.id), [app, agent.id]);
  const state = useRunning(loader);
  const busy = useSelector(app.store, (s: AppState) => operationOf(s, agent.id).state !== 'idle');
  const conflicts = conflictStore(app);
  const kept = useSource<ConflictMap>(conflicts);
  const context = useMemo(() => createFlowContext(app), [app]);
  const memory = useMemo(() => openMemory(app, agent.id), [app, agent.id]);

  const onSetField = useCallback(
    (field: PreferenceField, option: PreferenceOption) => {
      void changePreference(context, agent, field, option).then((result) => {
        if (result !== null) conflicts.dispatch({ type: 'reported', agent: agent.id, conflicts: result });
      });
    },
    [context, agent, conflicts],
  );
  const onDismissConflicts = useCallback(() => conflicts.dispatch({ type: 'reported', agent: agent.id, conflicts: [] }), [conflicts, agent.id]);

  return (
    <ConfigPanel
      agentName={agent.name}
      connection={agent.connection}
      state={state}
      busy={busy}
      conflicts={conflictsOf(kept, agent.id)}
      onRetry={() => loader.reload()}
      onReveal={reveal}
      onSetField={onSetField}
      onDismissConflicts={onDismissConflicts}
      memory={memory}
    />
  );
}

export function ConfigBlock(props: ConfigBlockProps): JSX.Element | null {
  // An agent whose connection wrote nothing readable has no configuration to show.
  if (!hasConfig(props.agent)) return null;
  return <LoadedPanel {...props} />;
}
