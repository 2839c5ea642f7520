// The routes page: the gateway's built-in route and the user's custom routes, loaded anew at every opening.
import type { JSX } from 'preact';
import { useEffect, useMemo, useState } from 'preact/hooks';
import type { RouteList } from '../../gen/records';
import { translate } from '../../model/catalog';
import { createLoader, type LoadState } from '../../model/loader';
import type { AppState } from '../../model/appState';
import { removeRoute, routeSections, type RouteRow } from '../../model/routes/routeFlows';
import type { ViewApp } from '../app';
import { ErrorBanner } from '../atoms/banner';
import { Button } from '../atoms/button';
import { ConfirmDialog } from '../atoms/dialog';
import { IconButton } from '../atoms/iconButton';
import { ListBox, ListRow, RowActions } from '../atoms/listRow';
import { Section } from '../atoms/section';
import { Spinner } from '../atoms/spinner';
import { useSelector } from '../useStore';
import { useSource } from '../useSource';
import { AddRouteDialog } from './addRouteDialog';

const signedInOf = (state: AppState) => state.overview.status === 'ready' && state.overview.overview.account != null;

export function RoutesPage({ app }: { app: ViewApp }): JSX.Element {
  // No cache key: the list is read from the tool every time the page opens.
  const loader = useMemo(() => createLoader<RouteList>(() => app.actions.routes(), { cache: app.cache, clock: app.clock }), [app]);
  useEffect(() => {
    loader.start();
    return () => loader.stop();
  }, [loader]);
  const list = useSource(loader);
  const signedIn = useSelector(app.store, signedInOf);
  const [adding, setAdding] = useState(false);
  const [confirming, setConfirming] = useState<RouteRow | null>(null);
  const [removing, setRemoving] = useState(false);

  const remove = async (route: RouteRow) => {
    setConfirming(null);
    setRemoving(true);
    const removed = await removeRoute(app.actions, route.id);
    setRemoving(false);
    if (removed) loader.reload();
  };

  return (
    <>
      <RoutesBody
        list={list}
        signedIn={signedIn}
        removing={removing}
        onRetry={() => loader.reload()}
        onSignIn={() => app.actions.show('login')}
        onAdd={() => setAdding(true)}
        onRemove={setConfirming}
      />
      {adding && (
        <AddRouteDialog
          actions={app.actions}
          onCancel={() => setAdding(false)}
          onAdded={() => {
            setAdding(false);
            loader.reload();
          }}
        />
      )}
      {confirming && (
        <ConfirmDialog
          title={translate('settings.routes.remove.title', { name: confirming.name })}
          body={translate('settings.routes.remove.body')}
          confirmLabel={translate('settings.routes.remove')}
          danger
          onCancel={() => setConfirming(null)}
          onConfirm={() => void remove(confirming)}
        />
      )}
    </>
  );
}

interface RoutesBodyProps {
  list: LoadState<RouteList>;
  signedIn: boolean;
  removing: boolean;
  onRetry: () => void;
  onSignIn: () => void;
  onAdd: () => void;
  onRemove: (route: RouteRow) => void;
}

function RoutesBody({ list, signedIn, removing, onRetry, onSignIn, onAdd, onRemove }: RoutesBodyProps): JSX.Element {
  if (list.status === 'failed') return <ErrorBanner error={list.error} onRetry={onRetry} />;
  if (list.status === 'loading') {
    return (
      <div class="settings__loading">
        <Spinner large />
      </div>
    );
  }
  const sections = routeSections(list.value);
  return (
    <>
      <Section title={translate('settings.routes.qor')} id="routes-qor">
        <ListBox>
          {sections.builtin.map((route) => (
            <ListRow key={route.id} title={route.name} detail={route.detail}>
              {!signedIn && (
                <Button size="small" onClick={onSignIn}>
                  {translate('action.signInToQorAI')}
                </Button>
              )}
            </ListRow>
          ))}
        </ListBox>
      </Section>
      <Section
        title={translate('settings.routes.custom')}
        id="routes-custom"
        action={<IconButton icon="plus" small label={translate('settings.routes.addOpen')} onClick={onAdd} />}
      >
        <ListBox>
          {sections.custom.map((route) => (
            <ListRow key={route.id} title={route.name} detail={route.detail} mono reveals>
              <RowActions>
                <IconButton
                  icon="trash"
                  small
                  tone="danger"
                  label={translate('settings.routes.remove.tip', { name: route.name })}
                  disabled={removing}
                  onClick={() => onRemove(route)}
                />
              </RowActions>
            </ListRow>
          ))}
          <ListRow class="routes__note" title={<span class="note">{translate(sections.note)}</span>} />
        </ListBox>
      </Section>
    </>
  );
}
