// Fetching an endpoint's models, adding a route and removing one: the tool runs behind the form.
import type { RouteList, RouteModels } from '../../gen/records';
import type { RouteDraft } from '../../client/toolApi';
import type { ToastInput } from '../appState';
import { translate } from '../catalog';
import { errorText } from '../operations/errors';
import { logProblem } from '../problems';
import type { Store } from '../store';
import { fetchProblem, formProblem, routeDraft, type RouteFormEvent, type RouteFormState } from './routeForm';

export interface RouteFormActions {
  fetchRouteModels(address: string, key: string): Promise<RouteModels>;
  addRoute(route: RouteDraft, key: string): Promise<unknown>;
}

export interface RouteListActions {
  routes(): Promise<RouteList>;
  removeRoute(routeId: string): Promise<unknown>;
  toast(toast: ToastInput): void;
}

type FormStore = Store<RouteFormState, RouteFormEvent>;

/** Asks the endpoint for its model ids; does nothing while the form cannot fetch. */
export async function fetchModels(store: FormStore, actions: RouteFormActions, keyPrefix: string): Promise<void> {
  const { form, busy } = store.getSnapshot();
  if (busy !== 'none' || fetchProblem(form, keyPrefix) !== null) return;
  store.dispatch({ type: 'fetch-started' });
  try {
    const ids = await actions.fetchRouteModels(form.url.trim(), form.key.trim());
    if (!Array.isArray(ids) || ids.some((id) => typeof id !== 'string')) throw new TypeError('the model list is not a list of names');
    store.dispatch({ type: 'fetched', ids });
  } catch (error) {
    logProblem('settings: could not fetch the models', error);
    store.dispatch({ type: 'failed', message: errorText(error) });
  }
}

/** Adds the route; true once the tool has it (the caller then reloads the list and closes the form). */
export async function addRoute(store: FormStore, actions: RouteFormActions, keyPrefix: string): Promise<boolean> {
  const { form, busy } = store.getSnapshot();
  if (busy !== 'none' || formProblem(form, keyPrefix) !== null) return false;
  store.dispatch({ type: 'add-started' });
  try {
    await actions.addRoute(routeDraft(form), form.key.trim());
    return true;
  } catch (error) {
    logProblem('settings: could not add the route', error);
    store.dispatch({ type: 'failed', message: errorText(error) });
    return false;
  }
}

/** Removes a confirmed route; true when it went. A failure is a warning toast, never raised. */
export async function removeRoute(actions: RouteListActions, routeId: string): Promise<boolean> {
  try {
    await actions.removeRoute(routeId);
    return true;
  } catch (error) {
    logProblem('settings: could not remove the route', error);
    actions.toast({ tone: 'warning', message: errorText(error) });
    return false;
  }
}

export interface RouteRow {
  readonly id: string;
  readonly name: string;
  readonly detail: string;
}

export interface RouteSections {
  readonly builtin: readonly RouteRow[];
  readonly custom: readonly RouteRow[];
  readonly note: 'settings.routes.customNone' | 'settings.routes.howToUse';
}

/** The page's two lists: the gateway's own routes, then the user's, each custom one described by protocols and address. */
export function routeSections(list: RouteList): RouteSections {
  const builtin: RouteRow[] = [];
  const custom: RouteRow[] = [];
  for (const route of list) {
    if (route.source === 'builtin') {
      builtin.push({ id: route.id, name: route.name, detail: translate('settings.routes.builtin') });
    } else if (route.source === 'manual') {
      const protocols = route.protocols.map((protocol) => translate(`settings.routes.protocol.${protocol}`)).join(' + ');
      const detail = [protocols, route.baseUrl ?? ''].filter((part) => part !== '').join(' · ');
      custom.push({ id: route.id, name: route.name, detail });
    }
  }
  return { builtin, custom, note: custom.length === 0 ? 'settings.routes.customNone' : 'settings.routes.howToUse' };
}
