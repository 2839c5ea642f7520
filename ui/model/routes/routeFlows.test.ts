import { describe, expect, it, vi } from 'vitest';
import { QorError } from '../../client/errors';
import { setLogSink } from '../problems';
import { createStore } from '../store';
import { addRoute, fetchModels, removeRoute, routeSections } from './routeFlows';
import { initialRouteForm, routeFormTransition, type RouteFormEvent, type RouteFormState } from './routeForm';

const PREFIX = 'qk-';

function formStore(events: RouteFormEvent[]) {
  const store = createStore<RouteFormState, RouteFormEvent>(initialRouteForm(), routeFormTransition);
  for (const event of events) store.dispatch(event);
  return store;
}

const filled: RouteFormEvent[] = [
  { type: 'edited', field: 'name', value: ' Relay ' },
  { type: 'edited', field: 'key', value: ' sk-secret-1 ' },
  { type: 'edited', field: 'url', value: ' https://relay.example/v1 ' },
  { type: 'protocol-toggled', protocol: 'chat' },
  { type: 'model-added' },
  { type: 'model-renamed', id: 1, name: 'm1' },
];

describe('route flows', () => {
  it('fetches with the trimmed address and key, then lists the ids', async () => {
    const store = formStore(filled);
    const fetchRouteModels = vi.fn(async () => ['a', 'b']);
    const pending = fetchModels(store, { fetchRouteModels, addRoute: vi.fn() }, PREFIX);
    expect(store.getSnapshot().busy).toBe('fetching');
    await pending;
    expect(fetchRouteModels).toHaveBeenCalledWith('https://relay.example/v1', 'sk-secret-1');
    expect(store.getSnapshot()).toMatchObject({ busy: 'none', found: ['a', 'b'], status: { kind: 'fetched', count: 2 } });
  });

  it('does not fetch with a fetch problem', async () => {
    const store = formStore([{ type: 'edited', field: 'url', value: 'https://x.example' }]);
    const fetchRouteModels = vi.fn(async () => []);
    await fetchModels(store, { fetchRouteModels, addRoute: vi.fn() }, PREFIX);
    expect(fetchRouteModels).not.toHaveBeenCalled();
  });

  it('a failed add keeps the form, shows the message and logs nothing secret', async () => {
    const logged: unknown[][] = [];
    setLogSink((what, detail) => logged.push([what, ...detail]));
    const store = formStore(filled);
    const addRouteSpy = vi.fn(async () => {
      throw new QorError({ code: 'QOR_ROUTE_EXISTS', message: 'A route named Relay already exists', hint: 'Choose another name' });
    });
    const added = await addRoute(store, { fetchRouteModels: vi.fn(), addRoute: addRouteSpy }, PREFIX);
    setLogSink(null);
    expect(added).toBe(false);
    expect(addRouteSpy).toHaveBeenCalledWith(
      { protocols: ['chat'], name: 'Relay', url: 'https://relay.example/v1', models: [{ name: 'm1', longContext: false }] },
      'sk-secret-1',
    );
    const state = store.getSnapshot();
    expect(state.busy).toBe('none');
    expect(state.form.name).toBe(' Relay ');
    expect(state.status).toEqual({ kind: 'failed', message: 'A route named Relay already exists (QOR_ROUTE_EXISTS) Choose another name' });
    expect(logged[0]?.[0]).toBe('settings: could not add the route');
    expect(JSON.stringify(logged)).not.toContain('sk-secret-1');
  });

  it('a form with a problem is never sent', async () => {
    const store = formStore(filled.slice(0, 4));
    const addRouteSpy = vi.fn(async () => null);
    expect(await addRoute(store, { fetchRouteModels: vi.fn(), addRoute: addRouteSpy }, PREFIX)).toBe(false);
    expect(addRouteSpy).not.toHaveBeenCalled();
  });

  it('a failed removal is a warning toast, never raised', async () => {
    const toast = vi.fn();
    const ok = await removeRoute(
      {
        routes: vi.fn(),
        removeRoute: async () => {
          throw new QorError({ code: 'QOR_ROUTE_MISSING', message: 'No route named lab' });
        },
        toast,
      },
      'lab',
    );
    expect(ok).toBe(false);
    expect(toast).toHaveBeenCalledWith({ tone: 'warning', message: 'No route named lab (QOR_ROUTE_MISSING)' });
  });

  it('lists built-in and custom routes with their details and the closing note', () => {
    const sections = routeSections([
      { id: 'qor', name: 'QorAI', source: 'builtin', protocols: ['anthropic'], baseUrl: null },
      { id: 'a', name: 'A', source: 'manual', protocols: ['anthropic', 'chat'], baseUrl: 'https://a.example' },
      { id: 'b', name: 'B', source: 'manual', protocols: [], baseUrl: 'https://b.example' },
      { id: 'c', name: 'C', source: 'manual', protocols: ['responses'], baseUrl: null },
    ]);
    expect(sections.builtin).toEqual([{ id: 'qor', name: 'QorAI', detail: 'Built in · uses your QorAI sign-in' }]);
    expect(sections.custom.map((row) => row.detail)).toEqual([
      'Anthropic Messages + OpenAI Chat Completions · https://a.example',
      'https://b.example',
      'OpenAI Responses',
    ]);
    expect(sections.note).toBe('settings.routes.howToUse');
    expect(routeSections([]).note).toBe('settings.routes.customNone');
  });
});
