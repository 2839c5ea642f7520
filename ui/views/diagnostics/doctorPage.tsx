// The diagnostics page: the tool's health check by group, with counts, fixes and a copyable report.
import type { JSX } from 'preact';
import { useEffect, useMemo } from 'preact/hooks';
import { translate, translateMessage } from '../../model/catalog';
import type { AppState } from '../../model/appState';
import { createDoctorPage, type DoctorPage as PageController } from '../../model/diagnostics/page';
import {
  STATUS_ICON,
  checkTag,
  countChecks,
  countMessages,
  fixTarget,
  groupChecks,
  type CheckStatus,
} from '../../model/diagnostics/report';
import { relativeTime } from '../../model/format';
import { hasValue, type LoadState } from '../../model/loader';
import { doctorLoader } from '../../model/overview/answers';
import type { DoctorCheck, DoctorReport } from '../../model/records';
import type { ViewApp } from '../app';
import { IntentDialog, SignInDialog } from '../agent/dialogs';
import { ErrorBanner } from '../atoms/banner';
import { Button } from '../atoms/button';
import { EmptyState } from '../atoms/emptyState';
import { IconButton } from '../atoms/iconButton';
import { Icon } from '../atoms/icons';
import { Pane } from '../atoms/pane';
import { Section } from '../atoms/section';
import { Spinner } from '../atoms/spinner';
import { useSelector } from '../useStore';
import { useSource } from '../useSource';
import { writeClipboard } from './clipboard';

/** How often the checked-at text is brought up to date. */
export const CLOCK_MS = 60_000;

const selectOperations = (state: AppState) => state.operations;
const selectOverview = (state: AppState) => state.overview;

export interface DoctorPageProps {
  app: ViewApp;
  /** Tests hand in their own clipboard. */
  clipboard?: (text: string) => Promise<void>;
}

export function DoctorPage({ app, clipboard = writeClipboard }: DoctorPageProps): JSX.Element {
  const loader = useMemo(() => doctorLoader(app), [app]);
  const page = useMemo(
    () => createDoctorPage({ store: app.store, actions: app.actions, clock: app.clock, loader, writeClipboard: clipboard }),
    [app, loader, clipboard],
  );
  useEffect(() => {
    loader.start();
    const timer = setInterval(page.tick, CLOCK_MS);
    // A report that arrives is drawn against a fresh clock.
    const remove = loader.subscribe(page.tick);
    return () => {
      clearInterval(timer);
      remove();
      loader.stop();
    };
  }, [loader, page]);

  const load = useSource<LoadState<DoctorReport>>(loader);
  const state = useSource(page);
  // The wrenches follow the agents' operations and the overview.
  useSelector(app.store, selectOperations);
  useSelector(app.store, selectOverview);

  const report = hasValue(load) ? load.value : null;
  const loading = load.status === 'loading' || load.status === 'reloading';
  const counts = report && report.checks.length > 0 ? countMessages(countChecks(report.checks)) : [];

  let dialog: JSX.Element | null = null;
  if (state.dialog?.kind === 'sign-in') {
    dialog = <SignInDialog agent={state.dialog.agent} onCancel={page.cancel} onConfirm={() => void page.confirm()} />;
  } else if (state.dialog?.kind === 'intent') {
    dialog = <IntentDialog agent={state.dialog.agent} copy={state.dialog.copy} onCancel={page.cancel} onConfirm={() => void page.confirm()} />;
  }

  return (
    <Pane
      class="doctor"
      nameId="doctor-name"
      name={translate('doctor.title')}
      after={
        counts.length > 0 ? (
          <div class="doctor__counts" role="group" aria-label={translate('doctor.summary')}>
            {counts.map(({ status, message }) => (
              <span key={status} class={`doctor__count doctor__count--${status}`}>
                {translateMessage(message)}
              </span>
            ))}
          </div>
        ) : undefined
      }
      versions={hasValue(load) ? translate('doctor.checkedAt', { when: translateMessage(relativeTime(load.at, state.now)) }) : undefined}
      actions={
        <>
          <IconButton
            icon="copy"
            label={translate('doctor.copy')}
            reason={report ? null : translate('doctor.copy.unavailable')}
            onClick={() => void page.copy()}
          />
          <IconButton
            icon="refresh"
            label={translate(loading ? 'doctor.checking' : 'doctor.recheck')}
            busy={loading}
            onClick={page.recheck}
          />
        </>
      }
      dialogs={dialog}
    >
      <div class="screen__stack doctor__body">
        {state.failure && <ErrorBanner error={state.failure.error} title={translate('doctor.fixFailed', { name: state.failure.name })} />}
        {load.status === 'loading' && (
          <div class="screen__waiting">
            <Spinner large silent />
            <p class="subdued" role="status">
              {translate('doctor.checking')}
            </p>
          </div>
        )}
        {load.status === 'failed' && <ErrorBanner error={load.error} onRetry={page.recheck} />}
        {report && <Checks report={report} page={page} />}
      </div>
    </Pane>
  );
}

function Checks({ report, page }: { report: DoctorReport; page: PageController }): JSX.Element {
  if (report.checks.length === 0) {
    return (
      <EmptyState
        title={translate('doctor.empty.title')}
        body={translate('doctor.empty.body')}
        action={<Button onClick={page.recheck}>{translate('doctor.recheck')}</Button>}
      />
    );
  }
  return (
    <>
      {groupChecks(report.checks).map((section) => (
        <Section key={section.group} id={`doctor-${section.group}`} title={translate(section.title)}>
          <ul class="doctor__checks">
            {section.checks.map((check, index) => (
              <CheckRow key={`${check.id}:${index}`} check={check} page={page} />
            ))}
          </ul>
        </Section>
      ))}
      <p class="note note--small">{translate('doctor.footnote')}</p>
    </>
  );
}

function CheckRow({ check, page }: { check: DoctorCheck; page: PageController }): JSX.Element {
  const status = check.status as CheckStatus;
  const tag = checkTag(check);
  const target = fixTarget(check);
  const availability = target === null ? 'hidden' : page.availability(target);
  return (
    <li class={`doctor__check doctor__check--${status}`}>
      <Icon name={STATUS_ICON[status] ?? 'alert'} size={18} class="doctor__icon" />
      <div class="doctor__what selectable">
        <span class="visually-hidden">{`${translate(`doctor.status.${status}`)}: `}</span>
        <span class="doctor__message">{check.message}</span>
        {tag && (
          <span class={`doctor__tag doctor__tag--${status}`}>
            {translate(tag.state)}
            {tag.reason && ` · ${translate(tag.reason)}`}
          </span>
        )}
        {check.hint && <span class="doctor__hint">{check.hint}</span>}
      </div>
      {target !== null && availability !== 'hidden' && (
        <IconButton
          icon="wrench"
          small
          tone="accent"
          class="doctor__fix"
          label={translate(availability === 'busy' ? 'doctor.fixing' : 'tip.doctorFix')}
          busy={availability === 'busy'}
          reason={availability === 'disabled' ? translate('main.disabled.busy') : null}
          onClick={() => page.fix(target)}
        />
      )}
    </li>
  );
}
