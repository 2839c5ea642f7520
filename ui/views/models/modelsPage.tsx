// The models page: the account's models by family, a search, and speed tests per model or for the default set.
import type { JSX } from 'preact';
import { useEffect, useMemo, useState } from 'preact/hooks';
import { translate } from '../../model/catalog';
import type { AppState } from '../../model/appState';
import { hasValue, type LoadState } from '../../model/loader';
import type { SpeedState, SpeedTarget } from '../../model/machines/speed';
import { familyName, groupByFamily, normalQuery, shortenFamily, type FamilyGroup } from '../../model/models/families';
import {
  failureLabel,
  failureMessage,
  failureTitle,
  measuredText,
  modelSpeed,
  speedSummary,
  speedTesterOf,
  type SpeedTester,
} from '../../model/models/speedTest';
import { modelsKey, modelsLoader } from '../../model/overview/answers';
import type { Account, Models } from '../../model/records';
import type { ViewApp } from '../app';
import { ErrorBanner } from '../atoms/banner';
import { Button } from '../atoms/button';
import { EmptyState } from '../atoms/emptyState';
import { SearchField } from '../atoms/fields';
import { IconButton } from '../atoms/iconButton';
import { Pane } from '../atoms/pane';
import { Spinner } from '../atoms/spinner';
import { useSelector } from '../useStore';
import { useSource } from '../useSource';
import { FamilyLogo } from './familyLogo';

/** How often relative times on the page are brought up to date. */
export const CLOCK_MS = 60_000;

const selectAccount = (state: AppState): Account | null => (state.overview.status === 'ready' ? state.overview.overview.account : null);

export function ModelsPage({ app }: { app: ViewApp }): JSX.Element {
  const account = useSelector(app.store, selectAccount);
  if (!account) {
    return (
      <Pane class="models" nameId="models-name" name={translate('models.title')}>
        <EmptyState
          title={translate('models.signedOut.title')}
          body={translate('models.signedOut.body')}
          action={
            <Button variant="primary" onClick={() => app.actions.show('login')}>
              {translate('action.signInToQorAI')}
            </Button>
          }
        />
      </Pane>
    );
  }
  return <SignedIn key={modelsKey(account)} app={app} account={account} />;
}

function useNow(app: ViewApp, speed: SpeedState): number {
  const [now, setNow] = useState(app.clock);
  useEffect(() => {
    const timer = setInterval(() => setNow(app.clock()), CLOCK_MS);
    return () => clearInterval(timer);
  }, [app]);
  useEffect(() => setNow(app.clock()), [app, speed]);
  return now;
}

function SignedIn({ app, account }: { app: ViewApp; account: Account }): JSX.Element {
  const loader = useMemo(() => modelsLoader(app, account), [app, account]);
  useEffect(() => {
    loader.start();
    return () => loader.stop();
  }, [loader]);
  const load = useSource<LoadState<Models>>(loader);
  const tester = speedTesterOf(app);
  const speed = useSource(tester);
  const now = useNow(app, speed);
  const [query, setQuery] = useState('');
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());

  const models = hasValue(load) ? load.value : null;
  const running = speed.run.status === 'running';
  const hasModels = models !== null && models.length > 0;
  const start = (target: SpeedTarget) => tester.start(target);

  let body: JSX.Element;
  if (load.status === 'loading') {
    body = (
      <div class="screen__waiting">
        <Spinner large silent />
        <p class="subdued" role="status">
          {translate('models.loading')}
        </p>
      </div>
    );
  } else if (load.status === 'failed') {
    body = <ErrorBanner error={load.error} onRetry={loader.reload} />;
  } else if (!hasModels) {
    body = <EmptyState title={translate('models.empty.title')} body={translate('models.empty.body')} />;
  } else {
    const groups = groupByFamily(models, query);
    const wanted = normalQuery(query);
    const count = groups.reduce((sum, group) => sum + group.models.length, 0);
    body = (
      <>
        <SpeedSummary speed={speed} tester={tester} now={now} />
        {wanted !== '' && (
          <p class="visually-hidden" role="status">
            {translate('models.matches', { count })}
          </p>
        )}
        {count === 0 ? (
          <EmptyState title={translate('models.noMatch.title', { query: query.trim() })} body={translate('models.noMatch.body')} />
        ) : (
          <>
            <div class="models__groups">
              {groups.map((group) => (
                <FamilyView
                  key={group.family}
                  group={group}
                  expanded={expanded.has(group.family)}
                  onExpand={() => setExpanded((before) => new Set([...before, group.family]))}
                  speed={speed}
                  now={now}
                  onTest={(model) => start({ kind: 'model', model })}
                />
              ))}
            </div>
            <p class="note note--small">{translate('models.footnote')}</p>
          </>
        )}
      </>
    );
  }

  return (
    <Pane
      class="models"
      nameId="models-name"
      name={translate('models.title')}
      versions={hasModels ? translate('models.count', { count: models.length }) : undefined}
      actions={
        <>
          <SearchField class="models__search" label={translate('models.search')} value={query} onInput={setQuery} disabled={!hasModels} />
          <IconButton
            icon="gauge"
            label={translate(running ? 'models.speed.testing' : 'tip.speedTest')}
            busy={running}
            disabled={!hasModels}
            onClick={() => start({ kind: 'default' })}
          />
        </>
      }
    >
      <div class="screen__stack models__body">{body}</div>
    </Pane>
  );
}

function SpeedSummary({ speed, tester, now }: { speed: SpeedState; tester: SpeedTester; now: number }): JSX.Element | null {
  const summary = speedSummary(speed, tester.explained(), now);
  switch (summary.kind) {
    case 'none':
      return null;
    case 'billing':
      return (
        <div class="models__summary">
          <p class="models__summary-line subdued">{translate('models.speed.billing')}</p>
        </div>
      );
    case 'running':
      return (
        <div class="models__summary">
          <p class="models__summary-line" role="status">
            <Spinner silent />
            {summary.line}
          </p>
        </div>
      );
    case 'done':
      return (
        <div class="models__summary">
          <p class="models__summary-line" role="status">
            {summary.line}
          </p>
          <IconButton icon="refresh" small label={translate('models.speed.again')} onClick={() => tester.start(summary.target)} />
        </div>
      );
    case 'failed':
      return (
        <div class="models__summary">
          <ErrorBanner error={summary.error} title={translate('models.speed.failed')} onRetry={() => tester.start(summary.target)} />
        </div>
      );
  }
}

interface FamilyViewProps {
  group: FamilyGroup;
  expanded: boolean;
  onExpand: () => void;
  speed: SpeedState;
  now: number;
  onTest: (model: string) => void;
}

function FamilyView({ group, expanded, onExpand, speed, now, onTest }: FamilyViewProps): JSX.Element {
  const { shown, hidden } = shortenFamily(group.models, expanded, (model) => modelSpeed(speed, model).status !== 'idle');
  const headingId = `models-family-${group.family}`;
  return (
    <section class="models__group" aria-labelledby={headingId}>
      <h2 class="section__title models__family" id={headingId}>
        <FamilyLogo family={group.family} />
        <span class="models__name">{familyName(group.family)}</span>
        <span class="models__count">{group.models.length}</span>
      </h2>
      <ul class="models__list">
        {shown.map((model, index) => (
          <ModelRow key={`${model}:${index}`} model={model} speed={speed} now={now} onTest={onTest} />
        ))}
      </ul>
      {hidden > 0 && (
        <div class="models__more">
          <Button variant="quiet" size="small" onClick={onExpand}>
            {translate('models.more', { count: hidden })}
          </Button>
        </div>
      )}
    </section>
  );
}

function ModelRow({ model, speed, now, onTest }: { model: string; speed: SpeedState; now: number; onTest: (model: string) => void }): JSX.Element {
  const busy = speed.run.status === 'running';
  return (
    <li class="models__row">
      <span class="models__id mono selectable">{model}</span>
      <SpeedCell model={model} speed={speed} now={now} />
      <IconButton
        icon="gauge"
        small
        class="models__test"
        label={translate('models.speed.testOne', { model })}
        reason={busy ? translate('models.speed.busy') : null}
        onClick={() => onTest(model)}
      />
    </li>
  );
}

function SpeedCell({ model, speed, now }: { model: string; speed: SpeedState; now: number }): JSX.Element | null {
  const state = modelSpeed(speed, model);
  switch (state.status) {
    case 'idle':
      return null;
    case 'running':
      return (
        <span class="models__speed">
          <span class="spinner" role="status" aria-label={translate('models.speed.testing')} />
        </span>
      );
    case 'done': {
      const text = measuredText(state.result, state.at, now);
      return (
        <span class="models__speed" title={text.title}>
          {text.label}
        </span>
      );
    }
    case 'failed':
      return (
        <span class="models__speed models__speed--failed" title={failureTitle(state.error, state.at, now)}>
          {translate(failureLabel(state.error))}
          <span class="visually-hidden">{`: ${failureMessage(state.error)}`}</span>
        </span>
      );
  }
}

