import { render as draw } from 'preact';
import { waitFor } from '@testing-library/preact';
import type { Agent } from '../../gen/records';
import { demoOverview } from '../../tests/fixtures';
import { AgentsRail, type AgentsRailProps } from './rail';
import { railGroups } from './railGroups';

function agents(count: number): Agent[] {
  return Array.from({ length: count }, (_, i) => {
    const model = demoOverview.agents[i % demoOverview.agents.length]!;
    return { ...model, id: `${model.id}-${i}`, name: `${model.name} ${i}` };
  });
}

function props(list: Agent[], currentAgent: string | null): AgentsRailProps {
  const nothing = () => undefined;
  return {
    agents: list,
    currentAgent,
    view: 'agent',
    collapsed: false,
    doctorProblems: null,
    balance: null,
    updateKnown: false,
    onToggle: nothing,
    onSelect: nothing,
    onShow: nothing,
    onSettings: nothing,
  };
}

const rows = (root: HTMLElement) => Array.from(root.querySelectorAll<HTMLElement>('.rail__list .nav-row'));
const label = (row: HTMLElement | undefined) => row?.querySelector('.nav-row__label')?.textContent;

let root: HTMLElement;
beforeEach(() => {
  root = document.createElement('div');
  document.body.append(root);
});
afterEach(() => {
  draw(null, root);
  root.remove();
});

describe('a long agents rail', () => {
  it('draws the rows in sight first and every row right after', async () => {
    const list = agents(200);
    draw(<AgentsRail {...props(list, null)} />, root);
    const first = rows(root).length;
    // At least the smallest rows a 900-pixel window's list shows (the rail's top and its tool rows
    // take about 230 pixels of it), far fewer than all. The browser tests check the rows in sight.
    expect(first).toBeGreaterThanOrEqual(Math.ceil((900 - 230) / 32));
    expect(first).toBeLessThan(200);
    // The group counts speak of every agent from the start.
    const counts = Array.from(root.querySelectorAll('.rail__group-count')).map((count) => Number(count.textContent));
    expect(counts.reduce((sum, count) => sum + count, 0)).toBe(200);
    const leading = rows(root).map(label);
    await waitFor(() => expect(rows(root)).toHaveLength(200));
    // The rows that follow go below the first ones, in the rail's order.
    expect(rows(root).slice(0, first).map(label)).toEqual(leading);
  });

  it('draws the current agent with the first rows, however far down it is', async () => {
    const list = agents(200);
    const current = list[list.length - 3]!;
    draw(<AgentsRail {...props(list, current.id)} />, root);
    const shown = root.querySelector<HTMLElement>('.nav-row[aria-current]');
    expect(label(shown ?? undefined)).toBe(current.name);
    // The keyboard stop is on it already.
    expect(shown?.tabIndex).toBe(0);
    // Without the rows between it and those in sight.
    expect(rows(root).length).toBeLessThan(60);
    await waitFor(() => expect(rows(root)).toHaveLength(200));
    // Then every row in the rail's order, the current one in its own place.
    expect(rows(root).map(label)).toEqual(railGroups(list).flatMap((group) => group.agents.map((agent) => agent.name)));
    expect(root.querySelector('.nav-row[aria-current]')).toBe(rows(root).find((row) => label(row) === current.name));
  });

  it('draws a short rail whole at once', () => {
    draw(<AgentsRail {...props(agents(12), null)} />, root);
    expect(rows(root)).toHaveLength(12);
  });
});
