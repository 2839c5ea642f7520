// Deleting chosen sessions: the bar over the list, the confirmation and what could not be deleted.
import type { JSX } from 'preact';
import { pluralKey, translate, translateMessage } from '../../model/catalog';
import { shortenHome } from '../../model/format';
import type { SelectionEvent, SelectionFailure, SelectionState } from '../../model/machines/selection';
import { logProblem } from '../../model/problems';
import {
  allUnknown,
  chosenSessions,
  deleteFailureMessage,
  deletionBar,
  deletionFolders,
  type ChosenSession,
  type FolderGroup,
} from '../../model/sessions';
import type { Store } from '../../model/store';
import { Button } from '../atoms/button';
import { ConfirmDialog } from '../atoms/dialog';
import { Explained } from '../atoms/explained';
import { IconButton } from '../atoms/iconButton';

export function SelectionBar({
  selection,
  groups,
  dispatch,
}: {
  selection: SelectionState;
  groups: readonly FolderGroup[];
  dispatch: (event: SelectionEvent) => void;
}): JSX.Element | null {
  const bar = deletionBar(selection, groups);
  if (bar === null) return null;
  const removeReason = bar.remove.blocked ? translate(bar.remove.blocked) : null;
  return (
    <div class="sessions__bar">
      <span class="sessions__count" aria-live="polite">
        {translateMessage(bar.countText)}
      </span>
      <Explained reason={removeReason}>
        <Button
          variant="danger"
          size="small"
          icon="trash"
          busy={bar.remove.busy}
          disabled={removeReason !== null}
          onClick={() => dispatch({ type: 'asked', ids: chosenSessions(groups, selection.ids).map((session) => session.id) })}
        >
          {translateMessage(bar.remove.label)}
        </Button>
      </Explained>
      <IconButton
        small
        icon="close"
        label={translate('main.delete.clear')}
        reason={bar.clear.blocked ? translate(bar.clear.blocked) : null}
        onClick={() => dispatch({ type: 'cleared' })}
      />
    </div>
  );
}

export function FailuresList({ failures, agentName }: { failures: readonly SelectionFailure[]; agentName: string }): JSX.Element {
  return (
    <div class="sessions__failures" role="status">
      <p class="note note--small">{translate(pluralKey('main.delete.failed', failures.length), { count: failures.length })}</p>
      <ul>
        {failures.map((failure) => (
          <li key={failure.id}>
            <span class="sessions__failed">{failure.title ?? translate('main.sessions.untitled')}</span>{' '}
            <span class="sessions__why">{translateMessage(deleteFailureMessage(failure.reason, agentName))}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}

/**
 * Runs the delete handler for the chosen sessions and settles the selection with what failed; a
 * handler that breaks counts every chosen session as failed with an unknown result.
 */
export async function runDeletion(
  chosen: readonly ChosenSession[],
  store: Pick<Store<SelectionState, SelectionEvent>, 'dispatch'>,
  onDelete: (chosen: readonly ChosenSession[]) => Promise<readonly SelectionFailure[]>,
): Promise<void> {
  store.dispatch({ type: 'confirmed' });
  let failures: readonly SelectionFailure[];
  try {
    failures = await onDelete(chosen);
  } catch (error) {
    logProblem('sessions: deleting failed unexpectedly', error);
    failures = allUnknown(chosen);
  }
  store.dispatch({ type: 'settled', failures });
}

export interface DeleteDialogProps {
  agentName: string;
  groups: readonly FolderGroup[];
  selection: SelectionState;
  store: Store<SelectionState, SelectionEvent>;
  onDelete: (chosen: readonly ChosenSession[]) => Promise<readonly SelectionFailure[]>;
}

export function DeleteDialog({ agentName, groups, selection, store, onDelete }: DeleteDialogProps): JSX.Element {
  const chosen = chosenSessions(groups, selection.ids);
  const count = chosen.length;
  const name = agentName;
  return (
    <ConfirmDialog
      danger
      title={translate(pluralKey('main.delete.dialog.title', count), { count, name })}
      points={[
        { title: translate('main.delete.dialog.gone.title'), body: translate('main.delete.dialog.gone.body', { name }), warning: true },
        { title: translate('main.delete.dialog.close.title'), body: translate('main.delete.dialog.close.body') },
      ]}
      confirmLabel={translate(pluralKey('main.delete.dialog.confirm', count), { count })}
      onCancel={() => store.dispatch({ type: 'declined' })}
      onConfirm={() => void runDeletion(chosen, store, onDelete)}
    >
      <ul class="sessions__where" aria-label={translate('main.delete.dialog.where')}>
        {deletionFolders(groups, selection.ids).map((folder) => (
          <li key={folder.dir}>
            <b>{folder.name}</b>
            <span class="sessions__where-path" title={folder.dir}>
              {shortenHome(folder.dir)}
            </span>
            <span>{translate(pluralKey('main.delete.dialog.folder', folder.count), { count: folder.count })}</span>
          </li>
        ))}
      </ul>
    </ConfirmDialog>
  );
}
