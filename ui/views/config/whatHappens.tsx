// What connecting does: the summary line that opens into the change list, and the consequences.
import type { JSX } from 'preact';
import { useMemo, useState } from 'preact/hooks';
import { translate, translateMessage } from '../../model/catalog';
import { whatHappensHeadline } from '../../model/config/changeList';
import { hasValue } from '../../model/loader';
import type { ConnectCopy } from '../../model/operations/copy';
import { previewLoader } from '../../model/overview/answers';
import type { ViewApp } from '../app';
import { Icon, isIconName } from '../atoms/icons';
import { ListBox, ListRow } from '../atoms/listRow';
import { Section } from '../atoms/section';
import { ChangeList, useRunning } from './changeList';

function SummaryLine({ app, agentId, copy }: { app: ViewApp; agentId: string; copy: ConnectCopy }): JSX.Element {
  const loader = useMemo(() => previewLoader(app, agentId), [app, agentId]);
  const state = useRunning(loader);
  const [open, setOpen] = useState(false);
  const headline = whatHappensHeadline(copy.headlines, hasValue(state) ? state.value : null);
  return (
    <details class="list-box connect-summary" onToggle={(event) => setOpen((event.currentTarget as HTMLDetailsElement).open)}>
      <summary class="connect-summary__row">
        <Icon name="chevron-down" size={12} class="connect-summary__chevron" />
        <span class="list-row__text">
          <span class="list-row__title">{translateMessage(headline)}</span>
          <span class="list-row__note">{translate(copy.summary)}</span>
        </span>
      </summary>
      {open && (
        <div class="connect-summary__body">
          <ChangeList state={state} onRetry={() => loader.reload()} />
        </div>
      )}
    </details>
  );
}

export interface WhatHappensProps {
  app: ViewApp;
  agentId: string;
  copy: ConnectCopy;
  signedIn: boolean;
}

export function WhatHappens({ app, agentId, copy, signedIn }: WhatHappensProps): JSX.Element {
  return (
    <Section title={translate('main.whatHappens.title')} id="what-happens" class="what-happens">
      {signedIn && <SummaryLine app={app} agentId={agentId} copy={copy} />}
      <ListBox>
        {copy.points.map((point) => (
          <ListRow
            key={point.title}
            icon={isIconName(point.icon) ? <Icon name={point.icon} size={18} /> : undefined}
            title={translate(point.title)}
            note={translate(point.body)}
          />
        ))}
      </ListBox>
      {copy.footnote && <p class="note">{translate(copy.footnote)}</p>}
    </Section>
  );
}
