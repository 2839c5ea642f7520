// The connection settings panel: what the program changed in the agent's file, and the preference controls.
import type { JSX } from 'preact';
import { useEffect, useMemo, useState } from 'preact/hooks';
import { translate, translateMessage } from '../../model/catalog';
import { shortenHome } from '../../model/format';
import { conflictText } from '../../model/operations/changes';
import { configSummary, itemGroups, itemValue, pendingUpdates } from '../../model/config/report';
import {
  choose,
  fieldView,
  keepsPending,
  preferenceLock,
  riskConfirmation,
  type PreferenceLock,
} from '../../model/config/preferences';
import { displayValue, GROUP_ICONS, groupTitleKey } from '../../model/config/values';
import { hasValue, type LoadState } from '../../model/loader';
import type { OpenMemory } from '../../model/config/disclosures';
import type { Conflict, ConfigReport, ConnectionStatus, PreferenceField, PreferenceOption } from '../../model/records';
import { Banner, ErrorBanner } from '../atoms/banner';
import { ConfirmDialog } from '../atoms/dialog';
import { IconButton } from '../atoms/iconButton';
import { Icon } from '../atoms/icons';
import { ListBox, ListRow } from '../atoms/listRow';
import { Section } from '../atoms/section';
import { StateChip } from '../atoms/stateChip';

export interface ConfigPanelProps {
  agentName: string;
  connection: ConnectionStatus;
  /** Null when the agent has no configuration to show. */
  state: LoadState<ConfigReport> | null;
  busy: boolean;
  conflicts: readonly Conflict[];
  onRetry: () => void;
  onReveal: (path: string) => void;
  onSetField: (field: PreferenceField, option: PreferenceOption) => void;
  onDismissConflicts: () => void;
  /** Keeps the panel's disclosures as the user left them when the panel is drawn anew. */
  memory?: OpenMemory;
}

const FORGETFUL: OpenMemory = { isOpen: () => false, remember: () => {} };

function Disclosure({
  class: className,
  part,
  memory,
  summary,
  children,
}: {
  class: string;
  part: string;
  memory: OpenMemory;
  summary: JSX.Element | string;
  children: () => JSX.Element;
}): JSX.Element {
  const [open, setOpen] = useState(() => memory.isOpen(part));
  const onToggle = (event: Event) => {
    const now = (event.currentTarget as HTMLDetailsElement).open;
    memory.remember(part, now);
    setOpen(now);
  };
  return (
    <details class={className} open={open} onToggle={onToggle}>
      <summary class={className.includes('connect-summary') ? 'connect-summary__row' : 'config__raw-summary'}>{summary}</summary>
      {open && children()}
    </details>
  );
}

function PendingUpdatesView({ report }: { report: ConfigReport }): JSX.Element | null {
  const updates = pendingUpdates(report);
  if (updates === null) return null;
  return (
    <div class="config__outdated">
      <h3 class="config__heading config__heading--warning">
        <Icon name="warning" size={14} />
        {translate('config.outdated.title')}
      </h3>
      {updates.added && <p class="config__line">{translateMessage(updates.added)}</p>}
      {updates.removed && <p class="config__line">{translateMessage(updates.removed)}</p>}
      {updates.changes.length > 0 && (
        <ul class="config__diff-list selectable">
          {updates.changes.map((change) => (
            <li key={change.key} title={`${change.written ?? ''} → ${change.wanted ?? ''}`}>
              <span class="changes__key">{change.key}</span>
              {': '}
              {translateMessage(change.arrow)}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function GroupsView({ report }: { report: ConfigReport }): JSX.Element | null {
  const groups = itemGroups(report);
  if (groups.length === 0) return null;
  return (
    <div class="config__groups">
      {groups.map(({ group, entries }) => (
        <div class="config__group" key={group}>
          <h3 class="config__group-head">
            <Icon name={GROUP_ICONS[group]} size={14} />
            <span class="config__group-title">{translate(groupTitleKey(group))}</span>
            <span class="config__group-count">{translate('config.group.count', { count: entries.length })}</span>
          </h3>
          <ul class="config__items">
            {entries.map((item, index) => (
              <li class="config__item" key={`${item.key}:${index}`}>
                <span class="config__item-text">
                  <span class="config__item-purpose">{item.purpose}</span>
                  {item.warning && <span class="config__badge config__badge--warning">{translate(item.warning)}</span>}
                  {item.kept && <span class="config__badge">{translate('config.item.disconnect.keep')}</span>}
                </span>
                <code class="config__item-value selectable" title={item.full}>
                  {item.value}
                </code>
              </li>
            ))}
          </ul>
        </div>
      ))}
    </div>
  );
}

function MetaView({ report }: { report: ConfigReport }): JSX.Element | null {
  const owned = report.ownedFiles;
  const kept = report.kept;
  const backup = report.backup;
  if (owned.length === 0 && kept.length === 0 && backup === null) return null;
  return (
    <div class="config__meta">
      {owned.length > 0 && (
        <div class="config__meta-part">
          <h3 class="config__heading">{translate('config.owned.title')}</h3>
          <ul class="config__items">
            {owned.map((file) => (
              <li class="config__item" key={file.path}>
                <span class="config__item-text">
                  <span class="config__item-purpose">{file.purpose.text}</span>
                  {file.exists === false && <span class="config__badge config__badge--warning">{translate('config.owned.missing')}</span>}
                </span>
                <code class="config__item-value selectable" title={file.path}>
                  {shortenHome(file.path)}
                </code>
              </li>
            ))}
          </ul>
        </div>
      )}
      {kept.length > 0 && (
        <div class="config__meta-part">
          <h3 class="config__heading">{translate('config.kept.title')}</h3>
          <code class="config__mono selectable">{kept.join(', ')}</code>
        </div>
      )}
      {backup !== null && (
        <div class="config__meta-part">
          <h3 class="config__heading">{translate('config.backup.title')}</h3>
          <code class="config__mono selectable" title={backup}>
            {shortenHome(backup)}
          </code>
        </div>
      )}
    </div>
  );
}

function RawView({ report, memory }: { report: ConfigReport; memory: OpenMemory }): JSX.Element | null {
  if (report.items.length === 0) return null;
  return (
    <Disclosure class="config__raw" part="raw" memory={memory} summary={translate('config.raw.summary', { count: report.items.length })}>
      {() => (
        <ul class="config__raw-list selectable">
          {report.items.map((item, index) => {
            const value = itemValue(item);
            return (
              <li key={`${item.key}:${index}`} title={value}>
                <span class="changes__key">{item.key}</span>
                {' = '}
                {displayValue(value)}
              </li>
            );
          })}
        </ul>
      )}
    </Disclosure>
  );
}

function SummaryView({ report, memory }: { report: ConfigReport; memory: OpenMemory }): JSX.Element {
  const summary = configSummary(report);
  return (
    <Disclosure
      class="list-box connect-summary config-summary"
      part="summary"
      memory={memory}
      summary={
        <>
          <Icon name="chevron-down" size={12} class="connect-summary__chevron" />
          <span class="list-row__text">
            <span class="list-row__title">{translateMessage(summary.title)}</span>
            <span class="list-row__note">{translateMessage(summary.note)}</span>
          </span>
        </>
      }
    >
      {() => (
        <div class="connect-summary__body config-summary__body">
          <PendingUpdatesView report={report} />
          <GroupsView report={report} />
          <MetaView report={report} />
          <RawView report={report} memory={memory} />
        </div>
      )}
    </Disclosure>
  );
}

function ConflictsBanner({ conflicts, onDismiss }: { conflicts: readonly Conflict[]; onDismiss: () => void }): JSX.Element {
  return (
    <Banner
      tone="warning"
      class="config__conflicts"
      title={translate('config.prefs.conflict.title')}
      body={conflictText(conflicts)}
      actions={<IconButton small icon="close" label={translate('action.close')} onClick={onDismiss} />}
    />
  );
}

function PreferenceRow({
  field,
  lock,
  busy,
  onChoose,
}: {
  field: PreferenceField;
  lock: PreferenceLock | null;
  busy: boolean;
  onChoose: (field: PreferenceField, value: string) => void;
}): JSX.Element {
  const view = fieldView(field, lock, busy);
  return (
    <ListRow
      class="config-pref"
      title={
        <span class="config-pref__title">
          {view.label}
          {view.highRisk && <StateChip tone="danger">{translate('config.prefs.highRisk')}</StateChip>}
          {view.unsupported && <StateChip tone="danger">{translate('config.prefs.unsupported')}</StateChip>}
        </span>
      }
      detail={view.detail}
      note={view.note ?? undefined}
    >
      <span class="select config-pref__select">
        <select
          class="select__control"
          aria-label={view.label}
          value={view.value}
          disabled={!view.changeable}
          onChange={(event) => {
            const select = event.currentTarget as HTMLSelectElement;
            const value = select.value;
            // The select shows the current value until the tool says otherwise.
            select.value = view.value;
            onChoose(field, value);
          }}
        >
          {view.options.map((option) => (
            <option key={option.value} value={option.value} disabled={option.disabled}>
              {option.label}
            </option>
          ))}
        </select>
        <Icon name="chevron-down" size={14} class="select__chevron" />
      </span>
    </ListRow>
  );
}

interface Choice {
  readonly field: PreferenceField;
  readonly option: PreferenceOption;
}

export function ConfigPanel(props: ConfigPanelProps): JSX.Element | null {
  const { agentName, connection, state, busy, conflicts, onRetry, onReveal, onSetField, onDismissConflicts, memory } = props;
  const [pending, setPending] = useState<Choice | null>(null);
  const lock = preferenceLock(connection);
  const report = state !== null && hasValue(state) ? state.value : null;
  const loaded = report !== null;
  const keep = keepsPending({ busy, lock, loaded });

  useEffect(() => {
    if (!keep && pending !== null) setPending(null);
  }, [keep, pending]);

  const onChoose = useMemo(
    () => (field: PreferenceField, value: string) => {
      const next = choose(field, value);
      if (next.kind === 'confirm') setPending({ field, option: next.option });
      else if (next.kind === 'set') onSetField(field, next.option);
    },
    [onSetField],
  );

  if (state?.status === 'failed') {
    return (
      <Section title={translate('config.title')} id="config">
        <ErrorBanner error={state.error} onRetry={onRetry} />
      </Section>
    );
  }
  if (report === null) return null;

  const confirmation = pending && keep ? riskConfirmation(agentName, pending.field, pending.option) : null;
  return (
    <Section
      title={translate('config.title')}
      id="config"
      action={<IconButton small icon="folder" label={translate('main.more.reveal')} onClick={() => onReveal(report.file)} />}
    >
      <div class="config-section">
        <SummaryView report={report} memory={memory ?? FORGETFUL} />
        {conflicts.length > 0 && <ConflictsBanner conflicts={conflicts} onDismiss={onDismissConflicts} />}
        {report.fields.length > 0 && (
          <ListBox class="config-prefs">
            {report.fields.map((field) => (
              <PreferenceRow key={field.key} field={field} lock={lock} busy={busy} onChoose={onChoose} />
            ))}
          </ListBox>
        )}
      </div>
      {confirmation && pending && (
        <ConfirmDialog
          title={confirmation.title}
          body={confirmation.body}
          confirmLabel={confirmation.confirm}
          danger
          onCancel={() => setPending(null)}
          onConfirm={() => {
            const choice = pending;
            setPending(null);
            onSetField(choice.field, choice.option);
          }}
        />
      )}
    </Section>
  );
}
