// Keyboard shortcuts of the main window.
import { modifierOf, type Platform } from '../../model/catalog';

export type ShortcutAction = 'toggle-rail' | 'close-settings' | null;

export interface KeyPress {
  readonly key: string;
  readonly altKey: boolean;
  readonly shiftKey: boolean;
  readonly metaKey: boolean;
  readonly ctrlKey: boolean;
}

export interface ShortcutContext {
  readonly platform: Platform;
  readonly settingsOpen: boolean;
  /** A dialog or menu is open; they handle their own Escape. */
  readonly overlayOpen: boolean;
}

export function shortcutAction(press: KeyPress, context: ShortcutContext): ShortcutAction {
  if (press.altKey || press.shiftKey) return null;
  const onCtrl = modifierOf(context.platform) === 'ctrl';
  const primary = onCtrl ? press.ctrlKey : press.metaKey;
  const other = onCtrl ? press.metaKey : press.ctrlKey;
  if (primary && !other) return press.key === '\\' ? 'toggle-rail' : null;
  if (press.metaKey || press.ctrlKey) return null;
  if (press.key === 'Escape' && context.settingsOpen && !context.overlayOpen) return 'close-settings';
  return null;
}

export function railShortcutLabel(platform: Platform): string {
  return modifierOf(platform) === 'ctrl' ? 'Ctrl+\\' : '⌘\\';
}

export function overlayOpen(root: ParentNode = document): boolean {
  return root.querySelector('[role="dialog"], [role="menu"]') !== null;
}
