// What the agent page's controls call, and the page state they need to draw themselves.
import type { RecentProject } from '../../model/agentPage';
import type { ActionKind } from '../../model/operations/actions';
import type { RouteTarget } from '../../model/operations/copy';

export type Opening = 'terminal' | 'app' | null;
export type Surface = 'app' | 'cli';

export interface PageHandlers {
  readonly opening: Opening;
  readonly projects: readonly RecentProject[];
  start(kind: ActionKind): void;
  install(surface: Surface | null): void;
  prepare(): void;
  uninstall(surface: string): void;
  openApp(): void;
  openIn(folder: string): void;
  resume(folder: string, session: string): void;
  choose(): void;
  reveal(path: string): void;
  dismiss(): void;
  showUsage(): void;
  useRoute(route: RouteTarget): void;
  manageRoutes(): void;
  signIn(): void;
  /** Opens the model picker; null while the default model cannot be changed. */
  readonly pickModel: (() => void) | null;
}
