// What the about section needs from outside the page's store, handed down by the main window.
import { createContext } from 'preact';
import type { Updater } from '../../model/updater/updater';
import type { ToolFolders } from '../../model/updater/toolLocation';

export interface AboutServices {
  /** The main window's updater; the popover has none. */
  readonly updater: Updater | null;
  /** The update endpoint the program was built with (null: no updates). */
  updateEndpoint(): Promise<string | null>;
  toolFolders(): Promise<ToolFolders>;
  reveal(path: string): Promise<void>;
}

export const AboutContext = createContext<AboutServices | null>(null);
