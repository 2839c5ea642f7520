// The add-route dialog: name, key, address, protocols and models, with fetching of the endpoint's models.
// The form lives only as long as the dialog: closing it drops the typed key with everything else.
import type { JSX } from 'preact';
import { useMemo } from 'preact/hooks';
import { apiKeyPrefix } from '../../client/buildSettings';
import { translate } from '../../model/catalog';
import { createStore } from '../../model/store';
import { addRoute, fetchModels, type RouteFormActions } from '../../model/routes/routeFlows';
import {
  fetchProblem,
  formProblem,
  initialRouteForm,
  isFoundChecked,
  messageLine,
  PROTOCOLS,
  routeFormTransition,
  type RouteFormEvent,
  type RouteFormState,
} from '../../model/routes/routeForm';
import { Button } from '../atoms/button';
import { Dialog } from '../atoms/dialog';
import { IconButton } from '../atoms/iconButton';
import { Tooltip } from '../atoms/tooltip';
import { useSource } from '../useSource';

export interface AddRouteDialogProps {
  actions: RouteFormActions;
  /** The route was added. */
  onAdded: () => void;
  onCancel: () => void;
}

const PLAIN_INPUT = {
  autocomplete: 'off',
  autocapitalize: 'off',
  autocorrect: 'off',
  spellcheck: false,
} as const;

const inputValue = (event: Event) => (event.currentTarget as HTMLInputElement).value;

export function AddRouteDialog({ actions, onAdded, onCancel }: AddRouteDialogProps): JSX.Element {
  const store = useMemo(() => createStore<RouteFormState, RouteFormEvent>(initialRouteForm(), routeFormTransition), []);
  const state = useSource(store);
  const { form, busy, found } = state;
  const locked = busy !== 'none';
  const send = (event: RouteFormEvent) => store.dispatch(event);
  const problem = formProblem(form, apiKeyPrefix);
  const fetchReason = fetchProblem(form, apiKeyPrefix);
  const line = messageLine(state, apiKeyPrefix);
  const lineText = line.kind === 'failure' ? line.message : translate(line.key);

  const add = async () => {
    if (await addRoute(store, actions, apiKeyPrefix)) onAdded();
  };

  return (
    <Dialog
      class="route-form"
      title={translate('settings.routes.addTitle')}
      description={translate('settings.routes.addDescription')}
      onCancel={() => {
        if (!locked) onCancel();
      }}
      actions={
        <Button variant="primary" size="large" busy={busy === 'adding'} disabled={locked || problem !== null} onClick={() => void add()}>
          {translate(busy === 'adding' ? 'settings.routes.adding' : 'settings.routes.add')}
        </Button>
      }
    >
      <form
        class="route-form__body"
        onSubmit={(event) => {
          event.preventDefault();
          void add();
        }}
      >
        <label class="route-form__field">
          <span class="route-form__label">{translate('settings.routes.field.name')}</span>
          <input
            class="settings__input route-form__input"
            name="name"
            value={form.name}
            disabled={locked}
            {...PLAIN_INPUT}
            onInput={(event) => send({ type: 'edited', field: 'name', value: inputValue(event) })}
          />
        </label>
        <label class="route-form__field">
          <span class="route-form__label">{translate('settings.routes.field.key')}</span>
          <input
            class="settings__input route-form__input"
            name="key"
            type="password"
            value={form.key}
            disabled={locked}
            {...PLAIN_INPUT}
            autocomplete="new-password"
            onInput={(event) => send({ type: 'edited', field: 'key', value: inputValue(event) })}
          />
        </label>
        <label class="route-form__field">
          <span class="route-form__label">{translate('settings.routes.field.url')}</span>
          <input
            class="settings__input route-form__input"
            name="url"
            type="url"
            inputMode="url"
            placeholder="https://api.relay.example/v1"
            value={form.url}
            disabled={locked}
            {...PLAIN_INPUT}
            onInput={(event) => send({ type: 'edited', field: 'url', value: inputValue(event) })}
          />
        </label>
        <p class="note note--small">{translate('settings.routes.urlNote')}</p>

        <fieldset class="route-form__protocols" disabled={locked}>
          <legend class="route-form__label">{translate('settings.routes.field.protocol')}</legend>
          {PROTOCOLS.map((protocol) => (
            <label key={protocol} class="route-form__check">
              <input
                type="checkbox"
                name={`protocol-${protocol}`}
                checked={form.protocols.includes(protocol)}
                onChange={() => send({ type: 'protocol-toggled', protocol })}
              />
              <span>{translate(`settings.routes.protocol.${protocol}`)}</span>
            </label>
          ))}
        </fieldset>

        <div class="route-form__models" role="group" aria-labelledby="route-form-models">
          <div class="route-form__models-head">
            <span class="route-form__label" id="route-form-models">
              {translate('settings.routes.models')}
            </span>
            <Tooltip text={fetchReason && !locked ? translate(fetchReason) : null}>
              <Button
                size="small"
                icon="download"
                class="route-form__fetch"
                busy={busy === 'fetching'}
                disabled={locked || fetchReason !== null}
                onClick={() => void fetchModels(store, actions, apiKeyPrefix)}
              >
                {translate(busy === 'fetching' ? 'settings.routes.fetching' : 'settings.routes.fetch')}
              </Button>
            </Tooltip>
            <IconButton icon="plus" small label={translate('settings.routes.addModel')} disabled={locked} onClick={() => send({ type: 'model-added' })} />
          </div>
          <p class="note note--small">{translate('settings.routes.modelsNote')}</p>
          {found !== null && found.length > 0 && (
            <fieldset class="route-form__found" disabled={locked}>
              <legend class="note note--small">{translate('settings.routes.fetch.found', { count: found.length })}</legend>
              {found.map((model) => (
                <label key={model} class="route-form__check route-form__check--mono">
                  <input type="checkbox" checked={isFoundChecked(form.models, model)} onChange={() => send({ type: 'found-toggled', model })} />
                  <span>{model}</span>
                </label>
              ))}
            </fieldset>
          )}
          {form.models.map((row, at) => (
            <div key={row.id} class="route-form__model">
              <input
                class="settings__input route-form__input route-form__input--mono"
                placeholder="claude-sonnet-4-6"
                aria-label={translate('settings.routes.modelName', { index: at + 1 })}
                value={row.name}
                disabled={locked}
                {...PLAIN_INPUT}
                onInput={(event) => send({ type: 'model-renamed', id: row.id, name: inputValue(event) })}
              />
              <label class="route-form__check">
                <input
                  type="checkbox"
                  checked={row.longContext}
                  disabled={locked}
                  onChange={(event) => send({ type: 'model-long-context', id: row.id, on: (event.currentTarget as HTMLInputElement).checked })}
                />
                <span>1M</span>
              </label>
              <IconButton
                icon="close"
                small
                label={translate('settings.routes.removeModel', { index: at + 1 })}
                disabled={locked}
                onClick={() => send({ type: 'model-removed', id: row.id })}
              />
            </div>
          ))}
        </div>

        <p
          class={line.kind === 'note' ? 'note note--small route-form__status' : 'note note--small route-form__status route-form__problem'}
          role={line.kind === 'failure' ? 'alert' : undefined}
          aria-live={line.kind === 'failure' ? undefined : 'polite'}
        >
          {lineText}
        </p>
      </form>
    </Dialog>
  );
}
