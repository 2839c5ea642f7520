import { agentRecord } from '../../model/records';
import { railGroups } from './railGroups';

const agent = (id: string, installed: boolean, kind: 'desktop' | 'cli' | 'experimental') =>
  agentRecord({ id, name: id, connection: installed ? 'available' : 'absent', installed, surfaces: kind === 'desktop' ? ['desktop', 'cli'] : ['cli'], experimental: kind === 'experimental' });

describe('the rail groups', () => {
  it('puts installed agents first, desktop apps first and experimental ones last in each, else in overview order', () => {
    const list = [
      agent('exp-a', true, 'experimental'),
      agent('cli-a', true, 'cli'),
      agent('gone-cli', false, 'cli'),
      agent('desk-a', true, 'desktop'),
      agent('cli-b', true, 'cli'),
      agent('gone-desk', false, 'desktop'),
      agent('desk-b', true, 'desktop'),
      agent('gone-exp', false, 'experimental'),
    ];
    expect(railGroups(list).map((group) => [group.id, group.agents.map((a) => a.id)])).toEqual([
      ['installed', ['desk-a', 'desk-b', 'cli-a', 'cli-b', 'exp-a']],
      ['missing', ['gone-desk', 'gone-cli', 'gone-exp']],
    ]);
  });

  it('leaves out an empty group', () => {
    expect(railGroups([agent('only', true, 'cli')]).map((group) => group.id)).toEqual(['installed']);
    expect(railGroups([])).toEqual([]);
  });
});
