// The add-route form: its state, the edits, and the rules that decide what may be fetched or added.
import type { RouteProtocol } from '../../gen/records';
import type { RouteDraft } from '../../client/toolApi';

export const PROTOCOLS: readonly RouteProtocol[] = ['anthropic', 'responses', 'chat'];

export interface ModelRow {
  readonly id: number;
  readonly name: string;
  readonly longContext: boolean;
}

export interface RouteForm {
  readonly protocols: readonly RouteProtocol[];
  readonly name: string;
  readonly url: string;
  readonly key: string;
  readonly models: readonly ModelRow[];
}

export type FormStatus =
  | { readonly kind: 'idle' }
  | { readonly kind: 'fetched'; readonly count: number }
  | { readonly kind: 'failed'; readonly message: string };

export type FormBusy = 'none' | 'fetching' | 'adding';

export interface RouteFormState {
  readonly form: RouteForm;
  readonly status: FormStatus;
  readonly busy: FormBusy;
  /** The model ids the last fetch returned; null before any. */
  readonly found: readonly string[] | null;
}

export type RouteFormEvent =
  | { readonly type: 'protocol-toggled'; readonly protocol: RouteProtocol }
  | { readonly type: 'edited'; readonly field: 'name' | 'url' | 'key'; readonly value: string }
  | { readonly type: 'model-added' }
  | { readonly type: 'model-renamed'; readonly id: number; readonly name: string }
  | { readonly type: 'model-long-context'; readonly id: number; readonly on: boolean }
  | { readonly type: 'model-removed'; readonly id: number }
  | { readonly type: 'found-toggled'; readonly model: string }
  | { readonly type: 'fetch-started' }
  | { readonly type: 'fetched'; readonly ids: readonly string[] }
  | { readonly type: 'add-started' }
  | { readonly type: 'failed'; readonly message: string };

export type ProblemKey =
  | 'settings.routes.problem.name'
  | 'settings.routes.problem.key'
  | 'settings.routes.problem.url'
  | 'settings.routes.problem.swapped'
  | 'settings.routes.problem.protocol'
  | 'settings.routes.problem.model';

const IDLE: FormStatus = Object.freeze({ kind: 'idle' });

export const EMPTY_FORM: RouteForm = Object.freeze({ protocols: [], name: '', url: '', key: '', models: [] });

export function initialRouteForm(): RouteFormState {
  return { form: EMPTY_FORM, status: IDLE, busy: 'none', found: null };
}

/** Trimmed, starts with http:// or https:// and then something that is neither a space nor a slash. */
export function passesAddressTest(text: string): boolean {
  return /^https?:\/\/[^\s/]/.test(text.trim());
}

export function sortProtocols(protocols: Iterable<RouteProtocol>): RouteProtocol[] {
  const chosen = new Set(protocols);
  return PROTOCOLS.filter((protocol) => chosen.has(protocol));
}

/** Model rows as the tool gets them: names trimmed, rows without a name left out. */
export function cleanedModels(models: readonly ModelRow[]): Array<{ name: string; longContext: boolean }> {
  const out: Array<{ name: string; longContext: boolean }> = [];
  for (const row of models) {
    const name = row.name.trim();
    if (name !== '') out.push({ name, longContext: row.longContext });
  }
  return out;
}

function nextModelId(models: readonly ModelRow[]): number {
  return models.reduce((top, row) => Math.max(top, row.id), 0) + 1;
}

export function isFoundChecked(models: readonly ModelRow[], model: string): boolean {
  return models.some((row) => row.name.trim() === model);
}

export function addressProblem(form: Pick<RouteForm, 'url' | 'key'>, keyPrefix: string): ProblemKey | null {
  if (passesAddressTest(form.url)) return null;
  const url = form.url.trim().toLowerCase();
  if (passesAddressTest(form.key) || (keyPrefix !== '' && url.startsWith(keyPrefix.toLowerCase()))) return 'settings.routes.problem.swapped';
  return 'settings.routes.problem.url';
}

/** The first rule the form breaks, or null when it can be added. */
export function formProblem(form: RouteForm, keyPrefix: string): ProblemKey | null {
  if (form.name.trim() === '') return 'settings.routes.problem.name';
  if (form.key.trim() === '') return 'settings.routes.problem.key';
  const address = addressProblem(form, keyPrefix);
  if (address) return address;
  if (form.protocols.length === 0) return 'settings.routes.problem.protocol';
  // A route that speaks only the Anthropic protocol may leave its models to the agent.
  if (form.protocols.some((protocol) => protocol !== 'anthropic') && cleanedModels(form.models).length === 0) return 'settings.routes.problem.model';
  return null;
}

export function fetchProblem(form: RouteForm, keyPrefix: string): ProblemKey | null {
  if (form.key.trim() === '') return 'settings.routes.problem.key';
  return addressProblem(form, keyPrefix);
}

export type MessageLine =
  | { readonly kind: 'failure'; readonly message: string }
  | { readonly kind: 'problem'; readonly key: ProblemKey }
  | { readonly kind: 'note'; readonly key: 'settings.routes.fetch.none' | 'settings.routes.keyNote' };

/** The line under the form: a failure, else the form's problem, else a note. */
export function messageLine(state: RouteFormState, keyPrefix: string): MessageLine {
  if (state.status.kind === 'failed') return { kind: 'failure', message: state.status.message };
  const problem = formProblem(state.form, keyPrefix);
  if (problem) return { kind: 'problem', key: problem };
  if (state.status.kind === 'fetched' && state.status.count === 0) return { kind: 'note', key: 'settings.routes.fetch.none' };
  return { kind: 'note', key: 'settings.routes.keyNote' };
}

/** What the tool gets (the key goes separately, on standard input). */
export function routeDraft(form: RouteForm): RouteDraft {
  return { protocols: sortProtocols(form.protocols), name: form.name.trim(), url: form.url.trim(), models: cleanedModels(form.models) };
}

function edit(state: RouteFormState, form: RouteForm): RouteFormState {
  return { ...state, form, status: IDLE };
}

function editRow(state: RouteFormState, id: number, change: (row: ModelRow) => ModelRow): RouteFormState {
  if (!state.form.models.some((row) => row.id === id)) return state;
  return edit(state, { ...state.form, models: state.form.models.map((row) => (row.id === id ? change(row) : row)) });
}

export function routeFormTransition(state: RouteFormState, event: RouteFormEvent): RouteFormState {
  // The fields are locked while a fetch or an add runs; only its outcome gets through.
  if (state.busy !== 'none' && event.type !== 'fetched' && event.type !== 'failed') return state;
  const { form } = state;
  switch (event.type) {
    case 'protocol-toggled': {
      const chosen = new Set(form.protocols);
      if (chosen.has(event.protocol)) chosen.delete(event.protocol);
      else chosen.add(event.protocol);
      return edit(state, { ...form, protocols: sortProtocols(chosen) });
    }
    case 'edited':
      if (form[event.field] === event.value && state.status.kind === 'idle') return state;
      return edit(state, { ...form, [event.field]: event.value });
    case 'model-added':
      return edit(state, { ...form, models: [...form.models, { id: nextModelId(form.models), name: '', longContext: false }] });
    case 'model-renamed':
      return editRow(state, event.id, (row) => ({ ...row, name: event.name }));
    case 'model-long-context':
      return editRow(state, event.id, (row) => ({ ...row, longContext: event.on }));
    case 'model-removed':
      if (!form.models.some((row) => row.id === event.id)) return state;
      return edit(state, { ...form, models: form.models.filter((row) => row.id !== event.id) });
    case 'found-toggled': {
      const models = isFoundChecked(form.models, event.model)
        ? form.models.filter((row) => row.name.trim() !== event.model)
        : [...form.models, { id: nextModelId(form.models), name: event.model, longContext: false }];
      return edit(state, { ...form, models });
    }
    case 'fetch-started':
      return { ...state, status: IDLE, busy: 'fetching' };
    case 'add-started':
      return { ...state, status: IDLE, busy: 'adding' };
    case 'fetched':
      if (state.busy !== 'fetching') return state;
      return { ...state, busy: 'none', found: [...event.ids], status: { kind: 'fetched', count: event.ids.length } };
    case 'failed':
      if (state.busy === 'none') return state;
      return { ...state, busy: 'none', status: { kind: 'failed', message: event.message } };
  }
}
