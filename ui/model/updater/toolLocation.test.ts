import { toolLocation } from './toolLocation';

describe('tool location', () => {
  it.each([
    ['the default home', { home: '/home/ana', qorHome: '/home/ana/.qor' }, 'macos', '~/.qor/app/qor', '/home/ana/.qor/app/qor'],
    ['trailing separators', { home: '/home/ana/', qorHome: '/home/ana/.qor//' }, 'macos', '~/.qor/app/qor', '/home/ana/.qor/app/qor'],
    ['QOR_HOME inside the home', { home: '/home/ana', qorHome: '/home/ana/work/tools' }, 'macos', '~/work/tools/app/qor', '/home/ana/work/tools/app/qor'],
    ['QOR_HOME elsewhere', { home: '/home/ana', qorHome: '/srv/qor' }, 'macos', '/srv/qor/app/qor', '/srv/qor/app/qor'],
    ['a sibling that shares the prefix', { home: '/home/ana', qorHome: '/home/anabel/.qor' }, 'macos', '/home/anabel/.qor/app/qor', '/home/anabel/.qor/app/qor'],
    ['Windows', { home: 'C:\\Users\\ana', qorHome: 'C:\\Users\\ana\\.qor' }, 'windows', '~\\.qor\\app\\qor.exe', 'C:\\Users\\ana\\.qor\\app\\qor.exe'],
  ] as const)('%s', (_, folders, on, shown, full) => {
    expect(toolLocation(folders, on)).toEqual({ shown, full });
  });

  it('shows the usual place until the host has answered', () => {
    expect(toolLocation(null, 'macos')).toEqual({ shown: '~/.qor/app/qor', full: null });
    expect(toolLocation(null, 'windows').shown).toBe('~\\.qor\\app\\qor.exe');
  });
});
