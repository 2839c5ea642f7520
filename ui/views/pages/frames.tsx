// Frames of the pages whose content comes later: the pane with its heading.
import type { ComponentChildren, JSX } from 'preact';
import { translate } from '../../model/catalog';
import type { SettingsSection, View } from '../../model/appState';
import { Pane } from '../atoms/pane';

const VIEW_TITLES: Readonly<Record<Exclude<View, 'agent'>, string>> = {
  doctor: 'doctor.title',
  models: 'models.title',
  usage: 'usage.title',
  login: 'login.title',
};

export function ToolPageFrame({ view }: { view: Exclude<View, 'agent'> }): JSX.Element {
  return <Pane class={view} name={translate(VIEW_TITLES[view])} nameId={`${view}-name`} />;
}

export function SettingsFrame({ section, children }: { section: SettingsSection; children?: ComponentChildren }): JSX.Element {
  return (
    <Pane class={`settings settings--${section}`} name={translate(`settings.${section}`)} nameId="settings-name">
      {children}
    </Pane>
  );
}
