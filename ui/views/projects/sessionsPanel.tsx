// The sessions panel: folder groups that open onto their sessions, each of which can be continued,
// forked or chosen for deletion.
import type { JSX } from 'preact';
import { memo } from '../memo';
import { useCallback, useId, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { translate, translateMessage } from '../../model/catalog';
import { relativeTime, shortenHome } from '../../model/format';
import type { DisclosureEvent, DisclosureState } from '../../model/machines/disclosure';
import type { SelectionEvent, SelectionState } from '../../model/machines/selection';
import { blockedMessage, forkLineText, limited, SHOWN_LIMIT, type FolderGroup, type SessionItem } from '../../model/sessions';
import type { Store } from '../../model/store';
import { Button } from '../atoms/button';
import { Explained } from '../atoms/explained';
import { GroupCheckbox, triState } from '../atoms/fields';
import { IconButton } from '../atoms/iconButton';
import { Icon } from '../atoms/icons';
import { Section } from '../atoms/section';
import { statusReason } from '../agent/actionText';
import { useStore } from '../useStore';
import { DeleteDialog, FailuresList, SelectionBar } from './deletion';
import { ChooseFolderButton, type ProjectsPanelProps } from './projectsPanel';

export interface SessionsPanelProps extends ProjectsPanelProps {
  now: number;
  groups: readonly FolderGroup[];
  deletable: boolean;
  selection: Store<SelectionState, SelectionEvent>;
  disclosure: Store<DisclosureState, DisclosureEvent>;
}

const BUSY = 'main.delete.busy';

const NONE: ReadonlySet<string> = new Set();
/**
 * Folders added per frame when many are shown at once, so each frame stays short; the frame of the
 * click itself adds fewer, so the answer to the click comes within that frame.
 */
export const FOLDERS_PER_FRAME = 32;
export const FOLDERS_FIRST_FRAME = 8;

/**
 * A "show more" button goes away once pressed: focus moves on to the first item it brought, so a
 * keyboard user carries on from there instead of from the top of the page. `handOver(at)` is called
 * as the button is pressed; once `count` items are drawn past `at`, the `at`-th item's first enabled
 * control in `list` takes the focus.
 */
function useFocusHandOver(count: number) {
  const list = useRef<HTMLUListElement>(null);
  const from = useRef<number | null>(null);
  useLayoutEffect(() => {
    const at = from.current;
    if (at === null || count <= at) return;
    from.current = null;
    const item = list.current?.children[at];
    item?.querySelector<HTMLElement>('button:not([disabled]), input:not([disabled])')?.focus();
  });
  return { list, handOver: (at: number) => (from.current = at) };
}

const NO_COUNTS: ReadonlyMap<string, number> = new Map();

function chosenPerFolder(groups: readonly FolderGroup[], chosen: ReadonlySet<string>): ReadonlyMap<string, number> {
  if (chosen.size === 0) return NO_COUNTS;
  const counts = new Map<string, number>();
  for (const group of groups) {
    let count = 0;
    for (const session of group.sessions) if (chosen.has(session.id)) count += 1;
    if (count > 0) counts.set(group.dir, count);
  }
  return counts;
}

export function SessionsPanel(props: SessionsPanelProps): JSX.Element {
  const { groups, deletable, selection, disclosure, openStatus } = props;
  const chosen = useStore(selection);
  const shown = useStore(disclosure);
  const pickId = useId();
  const ready = openStatus === 'ready';
  const folders = limited(groups, shown.allFolders);
  // Showing every folder draws them a slice per frame rather than all in one long frame.
  const [budget, setBudget] = useState(SHOWN_LIMIT + FOLDERS_FIRST_FRAME);
  const drawn = folders.shown.length > budget ? folders.shown.slice(0, budget) : folders.shown;
  // A layout effect asks for the next frame at once; a plain effect would wait a frame first.
  useLayoutEffect(() => {
    if (budget >= folders.shown.length) return;
    let done = false;
    const next = () => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      setBudget((n) => n + FOLDERS_PER_FRAME);
    };
    const frame = requestAnimationFrame(next);
    // A hidden window gets no frames: the rest is drawn anyway, more slowly.
    const timer = setTimeout(next, 100);
    return () => {
      if (done) return;
      done = true;
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [budget, folders.shown.length]);
  const selected = useMemo(() => new Set(chosen.ids), [chosen.ids]);
  const deleting = chosen.state === 'deleting';
  // Chosen sessions per folder, for the badges of closed folders; nothing to walk while none is chosen.
  const counts = useMemo(() => chosenPerFolder(groups, selected), [groups, selected]);
  // The page hands new callbacks on every draw; the folders get ones that stay, so unchanged
  // folders are skipped when the page redraws.
  const latest = useRef(props);
  latest.current = props;
  const onOpen = useCallback((dir: string) => latest.current.onOpen(dir), []);
  const onResume = useCallback((dir: string, session: string) => latest.current.onResume(dir, session), []);
  const openReason = statusReason(openStatus);
  const { list, handOver } = useFocusHandOver(drawn.length);

  return (
    <Section title={translate('main.sessions.title')} action={ready ? <ChooseFolderButton onChoose={props.onChoose} /> : undefined} id="sessions">
      {deletable && (
        <span id={pickId} class="visually-hidden">
          {translate('main.delete.pick')}
        </span>
      )}
      <SelectionBar selection={chosen} groups={groups} dispatch={selection.dispatch} />
      {chosen.state === 'idle' && chosen.failures.length > 0 && <FailuresList failures={chosen.failures} agentName={props.agentName} />}
      <ul class="projects" ref={list}>
        {drawn.map((group, index) => {
          const open = shown.open === group.dir;
          return (
            <FolderGroupView
              key={group.dir}
              group={group}
              index={index}
              open={open}
              allSessions={open && shown.allSessions}
              count={counts.get(group.dir) ?? 0}
              selected={open ? selected : NONE}
              deletable={deletable}
              deleting={deleting}
              pickId={pickId}
              openReason={openReason}
              routeName={props.routeName}
              when={group.at === null ? null : translateMessage(relativeTime(group.at, props.now))}
              now={open ? props.now : 0}
              selection={selection}
              disclosure={disclosure}
              onOpen={onOpen}
              onResume={onResume}
            />
          );
        })}
      </ul>
      {folders.hidden > 0 && (
        <Button
          variant="quiet"
          size="small"
          class="projects__more"
          onClick={() => {
            handOver(folders.shown.length);
            disclosure.dispatch({ type: 'more-folders' });
          }}
        >
          {translate('main.sessions.moreFolders', { count: folders.hidden })}
        </Button>
      )}
      {chosen.state === 'confirming' && (
        <DeleteDialog agentName={props.agentName} groups={groups} selection={chosen} store={selection} onDelete={props.onDelete} />
      )}
    </Section>
  );
}

interface FolderGroupProps {
  group: FolderGroup;
  index: number;
  open: boolean;
  /** Every session of an open folder, past the first eight. */
  allSessions: boolean;
  /** Chosen sessions in the folder. */
  count: number;
  /** The chosen ids; only an open folder reads them. */
  selected: ReadonlySet<string>;
  deletable: boolean;
  deleting: boolean;
  pickId: string;
  /** Why new sessions and resuming are blocked, or null. */
  openReason: string | null;
  routeName: string | null;
  /** How long ago the folder was used, as text. */
  when: string | null;
  /** Milliseconds, for the times of an open folder's sessions; closed folders get 0. */
  now: number;
  selection: Store<SelectionState, SelectionEvent>;
  disclosure: Store<DisclosureState, DisclosureEvent>;
  onOpen(dir: string): void;
  onResume(dir: string, session: string): void;
}

// Folders are many and all but one closed: a folder whose props are equal is skipped.
const FolderGroupView = memo(function FolderGroupView(props: FolderGroupProps): JSX.Element {
  const { group, open, selected, deletable, deleting, openReason, count } = props;
  const listId = `sessions-${props.index}`;
  const sessions = open ? limited(group.sessions, props.allSessions) : null;
  const shownIds = sessions ? sessions.shown.map((session) => session.id) : [];
  const shownChosen = shownIds.filter((id) => selected.has(id)).length;
  const groupState = triState(shownChosen, shownIds.length);
  const { list: rows, handOver } = useFocusHandOver(sessions?.shown.length ?? 0);

  return (
    <li class="projects__group">
      <div class="projects__row">
        <button
          type="button"
          class="projects__label projects__toggle"
          aria-expanded={open ? 'true' : 'false'}
          aria-controls={open ? listId : undefined}
          onClick={() => props.disclosure.dispatch({ type: 'toggled', dir: group.dir })}
        >
          <Icon name="chevron-down" size={12} class={open ? 'projects__chevron' : 'projects__chevron projects__chevron--closed'} />
          <b class="projects__name">{group.name}</b>
          <span class="projects__path" title={group.dir}>
            {shortenHome(group.dir)}
          </span>
          {count > 0 && <span class="sessions__badge">{translate('main.delete.count', { count })}</span>}
          {props.when !== null && <span class="projects__when">{props.when}</span>}
        </button>
        {open && deletable && (
          <GroupCheckbox
            label={translate(groupState === 'all' ? 'main.delete.pickNone' : 'main.delete.pickAll')}
            state={groupState}
            reason={deleting ? translate(BUSY) : null}
            onToggle={(on) => props.selection.dispatch({ type: 'picked', ids: shownIds, on })}
          />
        )}
        <IconButton
          small
          icon="plus"
          label={translate('main.sessions.newHint', { project: group.name })}
          reason={openReason}
          onClick={() => props.onOpen(group.dir)}
        />
      </div>
      {sessions && (
        <ul class="sessions" id={listId} ref={rows} aria-label={translate('main.sessions.list', { project: group.name })}>
          {sessions.shown.map((session) => (
            <SessionRow
              key={session.id}
              session={session}
              dir={group.dir}
              checked={selected.has(session.id)}
              deletable={deletable}
              deleting={deleting}
              pickId={props.pickId}
              openReason={openReason}
              routeName={props.routeName}
              when={session.at === null ? null : translateMessage(relativeTime(session.at, props.now))}
              selection={props.selection}
              onResume={props.onResume}
            />
          ))}
          {sessions.hidden > 0 && (
            <li class="sessions__more">
              <Button
                variant="quiet"
                size="small"
                onClick={() => {
                  handOver(sessions.shown.length);
                  props.disclosure.dispatch({ type: 'more-sessions' });
                }}
              >
                {translate('main.sessions.more', { count: sessions.hidden })}
              </Button>
            </li>
          )}
        </ul>
      )}
    </li>
  );
});

interface SessionRowProps {
  session: SessionItem;
  dir: string;
  checked: boolean;
  deletable: boolean;
  deleting: boolean;
  pickId: string;
  openReason: string | null;
  routeName: string | null;
  /** How long ago it was used, as text: the row redraws only when that text changes. */
  when: string | null;
  selection: Store<SelectionState, SelectionEvent>;
  onResume(dir: string, session: string): void;
}

/** The note and the button of a session's next step. */
function nextStepLooks(session: SessionItem, routeName: string | null): { note: string | null; button: { icon: 'play' | 'route'; label: string } | null } {
  switch (session.next.kind) {
    case 'resume':
      return { note: null, button: { icon: 'play', label: translate('tip.continue') } };
    case 'fork':
      return {
        note: translate('main.sessions.forkHint'),
        button: { icon: 'route', label: translate('main.sessions.fork', { line: forkLineText(session.next.line, routeName) }) },
      };
    case 'none':
      return { note: translateMessage(blockedMessage(session.next.reason)), button: null };
  }
}

// Rows are many and mostly unchanged between draws; equal props skip the row.
const SessionRow = memo(function SessionRow(props: SessionRowProps): JSX.Element {
  const { session, checked, deleting, openReason } = props;
  const titleId = useId();
  const { note, button } = nextStepLooks(session, props.routeName);
  const busy = deleting ? translate(BUSY) : null;
  return (
    <li class={button ? 'sessions__row' : 'sessions__row sessions__row--dimmed'} title={button ? undefined : note ?? undefined}>
      {props.deletable && (
        <Explained reason={busy}>
          <input
            type="checkbox"
            class="sessions__check"
            checked={checked}
            disabled={deleting}
            aria-labelledby={`${props.pickId} ${titleId}`}
            onChange={() => props.selection.dispatch({ type: 'toggled', id: session.id })}
          />
        </Explained>
      )}
      <span class="sessions__title" id={titleId}>
        {session.title ?? translate('main.sessions.untitled')}
      </span>
      {session.branch !== null && <span class="sessions__branch">{session.branch}</span>}
      {note !== null && <span class="sessions__reason">{note}</span>}
      {props.when !== null && <span class="projects__when">{props.when}</span>}
      {button && (
        <IconButton
          small
          icon={button.icon}
          label={button.label}
          reason={openReason}
          describedBy={titleId}
          onClick={() => props.onResume(props.dir, session.id)}
        />
      )}
    </li>
  );
});
