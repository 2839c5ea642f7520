// The header's opening control: the app button, or the open-in-terminal split button.
import type { JSX } from 'preact';
import { translate } from '../../model/catalog';
import { shortenHome } from '../../model/format';
import type { ActionDescriptor } from '../../model/agentPage';
import { Button } from '../atoms/button';
import { Explained } from '../atoms/explained';
import { IconButton } from '../atoms/iconButton';
import { Menu, type MenuItem } from '../atoms/menu';
import { blockedText, hoverTitle, iconOf, tooltipText } from './actionText';
import type { PageHandlers } from './handlers';

export function OpenAction({ descriptor, handlers }: { descriptor: ActionDescriptor; handlers: PageHandlers }): JSX.Element {
  const reason = blockedText(descriptor);
  const variant = descriptor.primary ? ('primary' as const) : undefined;
  const { opening } = handlers;
  if (descriptor.kind === 'open-app') {
    const busy = opening === 'app';
    return (
      <Explained reason={reason}>
        <Button
          variant={variant}
          icon={iconOf(descriptor)}
          disabled={descriptor.status !== 'ready' || opening !== null}
          busy={busy}
          title={hoverTitle(descriptor)}
          onClick={handlers.openApp}
        >
          {translate(busy ? 'main.action.openingApp' : descriptor.label)}
        </Button>
      </Explained>
    );
  }
  return <TerminalSplit descriptor={descriptor} handlers={handlers} reason={reason} />;
}

function TerminalSplit({ descriptor, handlers, reason }: { descriptor: ActionDescriptor; handlers: PageHandlers; reason: string | null }): JSX.Element {
  const busy = handlers.opening === 'terminal';
  const enabled = descriptor.status === 'ready' && handlers.opening === null;
  const variant = descriptor.primary ? ('primary' as const) : undefined;
  const first = handlers.projects[0];
  if (!first) {
    return (
      <Explained reason={reason}>
        <Button variant={variant} icon="terminal" disabled={!enabled} busy={busy} title={reason ?? tooltipText(descriptor)} onClick={handlers.choose}>
          {translate(busy ? 'main.action.openingTerminal' : descriptor.label)}
        </Button>
      </Explained>
    );
  }
  const items: MenuItem[] = [
    ...handlers.projects.map((project) => ({
      key: `project:${project.dir}`,
      title: project.name,
      detail: shortenHome(project.dir),
      icon: 'folder' as const,
      onSelect: () => handlers.openIn(project.dir),
    })),
    { key: 'choose', title: translate('main.action.chooseFolder'), icon: 'folder-plus', accent: true, separated: true, onSelect: handlers.choose },
  ];
  return (
    <Explained reason={reason}>
      <div class={variant ? 'split-button split-button--primary' : 'split-button'}>
        <Button
          variant={variant}
          class="split-button__main"
          icon="terminal"
          disabled={!enabled}
          busy={busy}
          title={reason ?? translate('main.action.openTerminalIn', { project: first.name })}
          onClick={() => handlers.openIn(first.dir)}
        >
          {busy ? translate('main.action.openingTerminal') : first.name}
        </Button>
        <Menu
          right
          label={translate('main.action.moreProjects')}
          items={items}
          trigger={(props) => (
            <IconButton
              {...props}
              class={variant ? 'split-button__toggle split-button__toggle--primary' : 'split-button__toggle'}
              icon="chevron-down"
              label={translate('main.action.moreProjects')}
              disabled={!enabled}
              tooltip={enabled}
            />
          )}
        />
      </div>
    </Explained>
  );
}
