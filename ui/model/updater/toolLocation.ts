// Where the stable copy of the tool lives: in the tool home in use, shown relative to the user's home.
import type { Platform } from '../catalog';

export interface ToolFolders {
  readonly home: string;
  readonly qorHome: string;
}

export interface ToolLocation {
  /** The path as shown: `~` for the user's home when the tool home is inside it. */
  readonly shown: string;
  /** The file's full path, once the host has told the folders. */
  readonly full: string | null;
}

const trimEnd = (path: string) => path.replace(/[\\/]+$/, '');

export function toolLocation(folders: ToolFolders | null, on: Platform): ToolLocation {
  const sep = on === 'windows' ? '\\' : '/';
  const file = on === 'windows' ? 'qor.exe' : 'qor';
  if (!folders) return { shown: ['~', '.qor', 'app', file].join(sep), full: null };
  const home = trimEnd(folders.home);
  const qorHome = trimEnd(folders.qorHome) || sep;
  const full = [qorHome === sep ? '' : qorHome, 'app', file].join(sep);
  const inside = home !== '' && (qorHome === home || qorHome.startsWith(home + sep));
  return { shown: inside ? `~${full.slice(home.length)}` : full, full };
}
