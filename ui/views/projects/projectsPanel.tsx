// The agent page's projects block: recent projects, or the agent's sessions grouped by folder.
import type { JSX } from 'preact';
import { useEffect, useMemo, useRef } from 'preact/hooks';
import { translate, translateMessage } from '../../model/catalog';
import { relativeTime, shortenHome } from '../../model/format';
import type { ActionStatus, RecentProject } from '../../model/agentPage';
import { hasValue, type LoadState } from '../../model/loader';
import type { SessionList } from '../../model/records';
import { createStore } from '../../model/store';
import { EMPTY_SELECTION, selectionTransition, type SelectionFailure } from '../../model/machines/selection';
import { disclosureTransition, INITIAL_DISCLOSURE } from '../../model/machines/disclosure';
import { keepUnchanged, listedIds, sessionsView, type ChosenSession, type SessionsView } from '../../model/sessions';
import { IconButton } from '../atoms/iconButton';
import { QuietFailure } from '../atoms/quietFailure';
import { Section } from '../atoms/section';
import { useSelector } from '../useStore';
import { SessionsPanel } from './sessionsPanel';

export interface ProjectsPanelProps {
  agentName: string;
  /** Up to five folders, newest first. */
  projects: readonly RecentProject[];
  sessions: LoadState<SessionList>;
  /** The custom route the agent runs on, if any. */
  routeName: string | null;
  /** Ready, or blocked with a key (busy while the page is opening something). */
  openStatus: ActionStatus;
  /** Milliseconds; the time of drawing when absent. */
  now?: number;
  onOpen(dir: string): void;
  onResume(dir: string, session: string): void;
  onChoose(): void;
  onRetry(): void;
  /** Deletes the chosen sessions and answers those that could not be deleted. */
  onDelete(chosen: readonly ChosenSession[]): Promise<readonly SelectionFailure[]>;
}

export function ChooseFolderButton({ onChoose }: { onChoose: () => void }): JSX.Element {
  return <IconButton small icon="folder-plus" label={translate('tip.chooseFolder')} onClick={onChoose} />;
}

const modeOf = (state: { state: string }) => state.state;

export function ProjectsPanel(props: ProjectsPanelProps): JSX.Element | null {
  const { openStatus, sessions } = props;
  const ready = openStatus === 'ready';
  const now = props.now ?? Date.now();
  // Keyed on the list itself: a reload that starts or brings the same list keeps the view.
  // Folders a new list leaves alone keep their groups, so only changed folders are drawn anew.
  const previous = useRef<SessionsView | null>(null);
  const view = useMemo(() => keepUnchanged(previous.current, sessionsView(sessions)), [hasValue(sessions) ? sessions.value : sessions]);
  previous.current = view;
  // Both machines live as long as the panel: a new agent page starts them empty.
  const selection = useMemo(() => createStore(EMPTY_SELECTION, selectionTransition), []);
  const disclosure = useMemo(() => createStore(INITIAL_DISCLOSURE, disclosureTransition), []);
  const mode = useSelector(selection, modeOf);

  // A selection never holds a session that is no longer listed.
  const ids = useMemo(() => listedIds(view), [view]);
  const idsKey = ids === null ? null : ids.join('\n');
  useEffect(() => {
    selection.dispatch({ type: 'listed', ids });
  }, [idsKey, mode]);

  switch (view.status) {
    case 'sessions':
      return (
        <SessionsPanel
          {...props}
          now={now}
          groups={view.groups}
          deletable={view.deletable}
          selection={selection}
          disclosure={disclosure}
        />
      );
    case 'loading':
    case 'empty':
      if (!ready) return null;
      return (
        <Section title={translate('main.sessions.title')} action={<ChooseFolderButton onChoose={props.onChoose} />} id="sessions">
          <p class="note">{translate(view.status === 'loading' ? 'main.sessions.loading' : 'main.sessions.empty')}</p>
        </Section>
      );
    case 'folders':
    case 'failed':
      if (props.projects.length === 0 && !ready) return null;
      return <RecentProjects {...props} now={now} failed={view.status === 'failed'} />;
  }
}

function RecentProjects({
  projects,
  openStatus,
  now,
  failed,
  onOpen,
  onChoose,
  onRetry,
}: ProjectsPanelProps & { now: number; failed: boolean }): JSX.Element {
  const ready = openStatus === 'ready';
  return (
    <Section title={translate('main.projects.title')} action={ready ? <ChooseFolderButton onChoose={onChoose} /> : undefined} id="projects">
      {projects.length === 0 ? (
        <p class="note">{translate('main.projects.empty')}</p>
      ) : (
        <ul class="projects">
          {projects.map((project) => (
            <li key={project.dir} class="projects__row">
              <span class="projects__label">
                <b class="projects__name">{project.name}</b>
                <span class="projects__path selectable" title={project.dir}>
                  {shortenHome(project.dir)}
                </span>
              </span>
              <span class="projects__when">{translateMessage(relativeTime(project.at, now))}</span>
              {ready && (
                <IconButton
                  small
                  icon="terminal"
                  label={translate('main.action.openTerminalIn', { project: project.name })}
                  onClick={() => onOpen(project.dir)}
                />
              )}
            </li>
          ))}
        </ul>
      )}
      {failed && <QuietFailure message={translate('main.sessions.failed')} onRetry={onRetry} />}
    </Section>
  );
}
