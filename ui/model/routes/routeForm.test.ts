import { describe, expect, it } from 'vitest';
import {
  addressProblem,
  cleanedModels,
  fetchProblem,
  formProblem,
  initialRouteForm,
  messageLine,
  passesAddressTest,
  routeDraft,
  routeFormTransition,
  type RouteForm,
  type RouteFormEvent,
  type RouteFormState,
} from './routeForm';

const PREFIX = 'qk-';

function run(events: RouteFormEvent[], start: RouteFormState = initialRouteForm()): RouteFormState {
  return events.reduce(routeFormTransition, start);
}

const good: RouteForm = {
  protocols: ['anthropic'],
  name: 'Relay',
  url: 'https://relay.example/v1',
  key: 'sk-relay-123',
  models: [],
};

describe('address test', () => {
  it.each([
    ['https://relay.example', true],
    ['  http://127.0.0.1:8080/v1  ', true],
    ['https:///relay.example', false],
    ['https:// relay.example', false],
    ['relay.example/v1', false],
    ['ftp://relay.example', false],
    ['', false],
  ])('%j passes: %s', (text, passes) => {
    expect(passesAddressTest(text)).toBe(passes);
  });
});

describe('form problem, first rule first', () => {
  it.each<[string, Partial<RouteForm>, string | null]>([
    ['complete anthropic route without models', {}, null],
    ['blank name', { name: '   ' }, 'settings.routes.problem.name'],
    ['blank key (name checked first)', { name: '', key: '' }, 'settings.routes.problem.name'],
    ['blank key', { key: ' ' }, 'settings.routes.problem.key'],
    ['address without a scheme', { url: 'relay.example/v1' }, 'settings.routes.problem.url'],
    ['address with a space after the scheme', { url: 'https:// relay.example' }, 'settings.routes.problem.url'],
    ['https:// followed by a slash', { url: 'https:///v1' }, 'settings.routes.problem.url'],
    ['endpoint typed into the key field', { url: 'sk-relay', key: 'https://relay.example' }, 'settings.routes.problem.swapped'],
    ['gateway key pasted into the address', { url: 'QK-abcdefgh1234', key: 'something' }, 'settings.routes.problem.swapped'],
    ['no protocol', { protocols: [] }, 'settings.routes.problem.protocol'],
    ['chat needs a model', { protocols: ['anthropic', 'chat'] }, 'settings.routes.problem.model'],
    ['responses needs a model', { protocols: ['responses'] }, 'settings.routes.problem.model'],
    ['rows of spaces do not count', { protocols: ['chat'], models: [{ id: 1, name: '   ', longContext: false }] }, 'settings.routes.problem.model'],
    ['a named row satisfies chat', { protocols: ['chat'], models: [{ id: 1, name: ' m1 ', longContext: false }] }, null],
  ])('%s', (_, change, problem) => {
    expect(formProblem({ ...good, ...change }, PREFIX)).toBe(problem);
  });

  it('the fetch problem is the key problem, then the address problem, and ignores name and protocols', () => {
    expect(fetchProblem({ ...good, name: '', protocols: [], key: '' }, PREFIX)).toBe('settings.routes.problem.key');
    expect(fetchProblem({ ...good, name: '', protocols: [], url: 'nope' }, PREFIX)).toBe('settings.routes.problem.url');
    expect(fetchProblem({ ...good, name: '', protocols: [] }, PREFIX)).toBeNull();
    expect(addressProblem({ url: 'https://x', key: '' }, PREFIX)).toBeNull();
  });
});

describe('editing', () => {
  it('keeps protocols in the fixed order whatever the order of checking', () => {
    const state = run([
      { type: 'protocol-toggled', protocol: 'chat' },
      { type: 'protocol-toggled', protocol: 'anthropic' },
      { type: 'protocol-toggled', protocol: 'responses' },
      { type: 'protocol-toggled', protocol: 'responses' },
    ]);
    expect(state.form.protocols).toEqual(['anthropic', 'chat']);
  });

  it('numbers model rows one above the highest in use', () => {
    const state = run([{ type: 'model-added' }, { type: 'model-added' }, { type: 'model-removed', id: 1 }, { type: 'model-added' }]);
    expect(state.form.models.map((row) => row.id)).toEqual([2, 3]);
  });

  it('checks found models in the order of checking; unchecking removes every row of that name', () => {
    let state = run([
      { type: 'fetch-started' },
      { type: 'fetched', ids: ['A', 'B'] },
      { type: 'found-toggled', model: 'B' },
      { type: 'found-toggled', model: 'A' },
    ]);
    expect(state.form.models.map((row) => row.name)).toEqual(['B', 'A']);
    state = run([{ type: 'model-added' }, { type: 'model-renamed', id: 3, name: ' B ' }, { type: 'found-toggled', model: 'B' }], state);
    expect(state.form.models.map((row) => row.name)).toEqual(['A']);
  });

  it('an empty fetch reads fetch.none until the next edit brings back the key note', () => {
    const base = run(
      [
        { type: 'edited', field: 'name', value: 'Relay' },
        { type: 'edited', field: 'key', value: 'sk-1' },
        { type: 'edited', field: 'url', value: 'https://relay.example' },
        { type: 'protocol-toggled', protocol: 'anthropic' },
      ],
    );
    const fetched = run([{ type: 'fetch-started' }, { type: 'fetched', ids: [] }], base);
    expect(messageLine(fetched, PREFIX)).toEqual({ kind: 'note', key: 'settings.routes.fetch.none' });
    const edited = run([{ type: 'edited', field: 'name', value: 'Relay 2' }], fetched);
    expect(messageLine(edited, PREFIX)).toEqual({ kind: 'note', key: 'settings.routes.keyNote' });
    expect(edited.found).toEqual([]);
  });

  it('a failure shows until the next edit; a problem shows when there is no failure', () => {
    const failed = run([{ type: 'fetch-started' }, { type: 'failed', message: 'refused' }]);
    expect(failed.busy).toBe('none');
    expect(messageLine(failed, PREFIX)).toEqual({ kind: 'failure', message: 'refused' });
    const edited = run([{ type: 'edited', field: 'url', value: 'x' }], failed);
    expect(messageLine(edited, PREFIX)).toEqual({ kind: 'problem', key: 'settings.routes.problem.name' });
  });

  it('locks every edit while busy and keeps what was typed', () => {
    const busy = run([{ type: 'edited', field: 'name', value: 'Relay' }, { type: 'add-started' }]);
    const after = run(
      [
        { type: 'edited', field: 'name', value: 'Other' },
        { type: 'protocol-toggled', protocol: 'chat' },
        { type: 'model-added' },
        { type: 'fetch-started' },
      ],
      busy,
    );
    expect(after).toBe(busy);
    const failed = run([{ type: 'failed', message: 'exists' }], busy);
    expect(failed.form.name).toBe('Relay');
    expect(failed.busy).toBe('none');
  });
});

describe('what the tool gets', () => {
  it('trims, drops blank rows and keeps the long-context flags', () => {
    const form: RouteForm = {
      protocols: ['chat', 'anthropic'],
      name: '  Relay ',
      url: ' https://relay.example/v1 ',
      key: ' sk-1 ',
      models: [
        { id: 1, name: ' big ', longContext: true },
        { id: 2, name: '  ', longContext: true },
        { id: 3, name: 'small', longContext: false },
      ],
    };
    expect(routeDraft(form)).toEqual({
      protocols: ['anthropic', 'chat'],
      name: 'Relay',
      url: 'https://relay.example/v1',
      models: [
        { name: 'big', longContext: true },
        { name: 'small', longContext: false },
      ],
    });
    expect(JSON.stringify(routeDraft(form))).not.toContain('sk-1');
    expect(cleanedModels([])).toEqual([]);
  });

  it('a thousand model rows stay in order', () => {
    let state = initialRouteForm();
    for (let i = 0; i < 1000; i += 1) state = routeFormTransition(state, { type: 'model-added' });
    state = routeFormTransition(state, { type: 'model-renamed', id: 1000, name: 'last' });
    expect(state.form.models).toHaveLength(1000);
    expect(routeDraft(state.form).models).toEqual([{ name: 'last', longContext: false }]);
  });
});
