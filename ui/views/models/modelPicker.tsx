// The dialog that changes an agent's default model, fed by the same cached list as the models page.
import type { JSX } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { translate } from '../../model/catalog';
import type { AppState } from '../../model/appState';
import { hasValue, type LoadState } from '../../model/loader';
import { canConfirmPick, pickerModels } from '../../model/models/families';
import { modelsLoader } from '../../model/overview/answers';
import type { Account, Models } from '../../model/records';
import type { ViewApp } from '../app';
import { ErrorBanner } from '../atoms/banner';
import { Button } from '../atoms/button';
import { Dialog } from '../atoms/dialog';
import { SearchField } from '../atoms/fields';
import { Spinner } from '../atoms/spinner';
import { useSelector } from '../useStore';
import { useSource } from '../useSource';

export interface ModelPickerProps {
  app: ViewApp;
  /** The agent's name, for the title. */
  name: string;
  current: string | null;
  /** Catalog key of the agent's model note. */
  note?: string | null | undefined;
  onCancel: () => void;
  /** Called with a model other than the current one. */
  onPick: (model: string) => void;
}

const selectAccount = (state: AppState): Account | null => (state.overview.status === 'ready' ? state.overview.overview.account : null);

export function ModelPicker({ app, name, current, note, onCancel, onPick }: ModelPickerProps): JSX.Element {
  const account = useSelector(app.store, selectAccount);
  const loader = useMemo(() => modelsLoader(app, account), [app, account?.keyPreview]);
  useEffect(() => {
    loader.start();
    return () => loader.stop();
  }, [loader]);
  const load = useSource<LoadState<Models>>(loader);
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState<string | null>(null);

  const shown = hasValue(load) ? pickerModels(load.value, query) : [];
  const confirmable = canConfirmPick(selected, shown, current);

  let content: JSX.Element;
  if (load.status === 'loading') {
    content = (
      <p class="subdued model-picker__status" role="status">
        <Spinner silent />
        {translate('main.modelPicker.loading')}
      </p>
    );
  } else if (load.status === 'failed') {
    content = <ErrorBanner error={load.error} onRetry={loader.reload} />;
  } else if (shown.length === 0) {
    content = <p class="subdued model-picker__status">{translate('main.modelPicker.empty')}</p>;
  } else {
    content = <ModelOptions models={shown} current={current} selected={selected} onSelect={setSelected} />;
  }

  return (
    <Dialog
      class="model-picker"
      title={translate('main.modelPicker.title', { name })}
      description={translate('main.modelPicker.description')}
      onCancel={onCancel}
      actions={
        <Button
          variant="primary"
          size="large"
          disabled={!confirmable}
          onClick={() => {
            if (confirmable && selected !== null) onPick(selected);
          }}
        >
          {translate('main.modelPicker.confirm')}
        </Button>
      }
    >
      <SearchField class="model-picker__search" label={translate('main.modelPicker.search')} value={query} onInput={setQuery} />
      {content}
      {note && <p class="note note--small model-picker__note">{translate(note)}</p>}
    </Dialog>
  );
}

interface OptionsProps {
  models: readonly string[];
  current: string | null;
  selected: string | null;
  onSelect: (model: string) => void;
}

/** A list box with one tab stop; the arrow keys move and choose, Home and End jump. */
function ModelOptions({ models, current, selected, onSelect }: OptionsProps): JSX.Element {
  const list = useRef<HTMLDivElement>(null);
  const chosen = selected !== null ? models.indexOf(selected) : -1;
  const active = chosen >= 0 ? chosen : 0;

  const move = (index: number) => {
    const next = Math.max(0, Math.min(models.length - 1, index));
    const model = models[next];
    if (model === undefined) return;
    onSelect(model);
    const option = list.current?.querySelectorAll<HTMLElement>('[role="option"]')[next];
    option?.focus();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    let target: number | null = null;
    if (event.key === 'ArrowDown') target = chosen < 0 ? 0 : active + 1;
    else if (event.key === 'ArrowUp') target = active - 1;
    else if (event.key === 'Home') target = 0;
    else if (event.key === 'End') target = models.length - 1;
    else if (event.key === ' ' || event.key === 'Enter') target = active;
    if (target === null) return;
    event.preventDefault();
    move(target);
  };

  return (
    <div ref={list} class="model-picker__list" role="listbox" aria-label={translate('main.modelPicker.search')} onKeyDown={onKeyDown}>
      {models.map((model, index) => {
        const isSelected = model === selected;
        return (
          <div
            key={model}
            role="option"
            aria-selected={isSelected ? 'true' : 'false'}
            tabIndex={index === active ? 0 : -1}
            class={isSelected ? 'model-picker__row model-picker__row--selected mono' : 'model-picker__row mono'}
            onClick={() => onSelect(model)}
          >
            <span class="model-picker__id">{model}</span>
            {model === current && <span class="model-picker__current">{translate('main.modelPicker.current')}</span>}
          </div>
        );
      })}
    </div>
  );
}
