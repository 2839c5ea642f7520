import { disclosureTransition, INITIAL_DISCLOSURE, type DisclosureState } from './disclosure';
import { expectIllegal } from './illegal.testing';

describe('disclosure machine', () => {
  it('opens, switches and closes folders, folding the long session list each time', () => {
    const a = disclosureTransition(INITIAL_DISCLOSURE, { type: 'toggled', dir: '/a' });
    expect(a).toEqual({ open: '/a', allSessions: false, allFolders: false });
    const all = disclosureTransition(a, { type: 'more-sessions' });
    expect(all.allSessions).toBe(true);
    const b = disclosureTransition(all, { type: 'toggled', dir: '/b' });
    expect(b).toEqual({ open: '/b', allSessions: false, allFolders: false });
    expect(disclosureTransition(b, { type: 'toggled', dir: '/b' }).open).toBeNull();
  });

  it.each<[string, DisclosureState, 'more-sessions' | 'more-folders']>([
    ['all sessions already shown', { open: '/a', allSessions: true, allFolders: false }, 'more-sessions'],
    ['all folders already shown', { open: null, allSessions: false, allFolders: true }, 'more-folders'],
  ])('%s: unchanged', (_, state, type) => {
    expect(disclosureTransition(state, { type })).toBe(state);
  });

  it('refuses more sessions while no folder is open', () => {
    expectIllegal(() => disclosureTransition(INITIAL_DISCLOSURE, { type: 'more-sessions' }), 'disclosure', 'closed', 'more-sessions');
  });
});
