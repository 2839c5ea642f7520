// The usage page: the account's balance and what the current key has spent, with the console's links.
import type { JSX } from 'preact';
import { consolePages } from '../../client/buildSettings';
import { usageFigures } from '../../model/account';
import type { View } from '../../model/appState';
import { translate, translateMessage } from '../../model/catalog';
import type { Account } from '../../model/records';
import { Banner } from '../atoms/banner';
import { Button } from '../atoms/button';
import { EmptyState } from '../atoms/emptyState';
import { Link } from '../atoms/link';
import { Pane } from '../atoms/pane';

export interface UsagePageProps {
  account: Account | null;
  onShow: (view: View) => void;
}

function Figures({ account }: { account: Account }): JSX.Element {
  const figures = usageFigures(account);
  return (
    <div class="screen__stack">
      <div class="usage__tiles">
        <div class="usage__tile">
          <span class="usage__label">{translate('balance.label')}</span>
          {figures.balance !== null ? (
            <strong class="usage__value selectable">{figures.balance}</strong>
          ) : (
            <span class="usage__unknown">{translate('usage.unknown')}</span>
          )}
          {figures.keySpend && <span class="usage__meta">{translateMessage(figures.keySpend)}</span>}
        </div>
      </div>
      <Banner
        tone="neutral"
        icon="info"
        body={translate('usage.details')}
        actions={
          <Link href={consolePages.usage} class="icon-link" title={translate('tip.console')} icon="external">
            <span class="visually-hidden">{translate('tip.console')}</span>
          </Link>
        }
      />
    </div>
  );
}

export function UsagePage({ account, onShow }: UsagePageProps): JSX.Element {
  return (
    <Pane
      class="usage"
      name={translate('usage.title')}
      nameId="usage-name"
      actions={
        account !== null && (
          <Link href={consolePages.wallet} variant="primary" size="small" icon="card">
            {translate('action.topUp')}
          </Link>
        )
      }
    >
      {account === null ? (
        <EmptyState
          title={translate('usage.signedOut.title')}
          body={translate('usage.signedOut.body')}
          action={
            <Button variant="primary" onClick={() => onShow('login')}>
              {translate('action.signInToQorAI')}
            </Button>
          }
        />
      ) : (
        <Figures account={account} />
      )}
    </Pane>
  );
}
