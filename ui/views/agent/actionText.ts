// What an action descriptor shows besides its label: its icon, why it is blocked, its tooltip and
// hover title. Every control that draws a descriptor reads them from here.
import { translate } from '../../model/catalog';
import type { ActionDescriptor, ActionStatus } from '../../model/agentPage';
import { isIconName, type IconName } from '../atoms/icons';

export function iconOf(descriptor: ActionDescriptor): IconName | undefined {
  return isIconName(descriptor.icon) ? descriptor.icon : undefined;
}

/** The text of a blocked status; null when not blocked. */
export function statusReason(status: ActionStatus): string | null {
  return typeof status === 'object' ? translate(status.blocked) : null;
}

export function blockedText(descriptor: ActionDescriptor): string | null {
  return statusReason(descriptor.status);
}

/** The label while running, else the tooltip's text. */
export function tooltipText(descriptor: ActionDescriptor): string {
  if (descriptor.status === 'running') return translate(descriptor.label);
  return translate(descriptor.tooltip.key, descriptor.tooltip.params);
}

/** The blocked reason, else the tooltip text unless running. */
export function hoverTitle(descriptor: ActionDescriptor): string | undefined {
  return blockedText(descriptor) ?? (descriptor.status === 'running' ? undefined : tooltipText(descriptor));
}
