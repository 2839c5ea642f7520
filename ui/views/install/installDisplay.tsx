// How an install log is drawn: status line, download bar, command and output, and the full panel.
import type { JSX } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { translate, translateMessage } from '../../model/catalog';
import { Spinner } from '../atoms/spinner';
import { progressParts, receivedSoFar, type InstallLog } from './installLog';

export function stageKey(log: InstallLog): string | null {
  return log.stage ? `main.install.stage.${log.stage}` : null;
}

/** The stage, else running once the tool named its command, else starting. */
export function statusKey(log: InstallLog | null | undefined): string {
  if (!log) return 'main.install.starting';
  return stageKey(log) ?? (log.command ? 'main.install.running' : 'main.install.starting');
}

export function StatusLine({ log }: { log: InstallLog | null | undefined }): JSX.Element {
  return (
    <span class="install__status-line" role="status">
      {translate(statusKey(log))}
    </span>
  );
}

export function progressLine(log: InstallLog): string {
  return progressParts(log).map(translateMessage).join(' · ');
}

export function DownloadDisplay({ log }: { log: InstallLog }): JSX.Element {
  const received = receivedSoFar(log);
  const determinate = received !== null && log.total !== null && log.total > 0;
  const line = progressLine(log);
  return (
    <div class="install install__download">
      {determinate ? (
        <progress class="install__bar" aria-label={translate('main.install.stage.download')} max={log.total ?? 0} value={received ?? 0} />
      ) : (
        <progress class="install__bar" aria-label={translate('main.install.stage.download')} />
      )}
      <p class="install__hint">{line || translate('main.install.hint')}</p>
    </div>
  );
}

/** The output disclosure; its lines are only built while it is open. */
export function OutputDisclosure({ lines }: { lines: readonly string[] }): JSX.Element {
  const [open, setOpen] = useState(false);
  const disclosure = useRef<HTMLDetailsElement>(null);
  useEffect(() => {
    const element = disclosure.current;
    if (!element) return;
    const onToggle = () => setOpen(element.open);
    element.addEventListener('toggle', onToggle);
    return () => element.removeEventListener('toggle', onToggle);
  }, []);
  return (
    <details class="install__output" ref={disclosure}>
      <summary>{translate('main.install.output')}</summary>
      {open && (
        <pre class="install__lines selectable" tabIndex={0}>
          {lines.length > 0 ? lines.join('\n') : translate('main.install.noOutput')}
        </pre>
      )}
    </details>
  );
}

/** The command and its output, once the tool said what it runs and before any stage. */
export function CommandOutput({ log }: { log: InstallLog | null | undefined }): JSX.Element | null {
  if (!log || log.stage !== null || !log.command) return null;
  return (
    <div class="install install__log">
      <code class="install__command selectable">{log.command}</code>
      <OutputDisclosure lines={log.lines} />
    </div>
  );
}

/** Under an install row or the code-package row. */
export function RowProgress({ log }: { log: InstallLog | null | undefined }): JSX.Element | null {
  if (log && log.stage === 'download') return <DownloadDisplay log={log} />;
  return <CommandOutput log={log} />;
}

/** The missing panel's display while its install runs. */
export function InstallPanel({ log }: { log: InstallLog | null | undefined }): JSX.Element {
  const stage = log ? stageKey(log) : null;
  if (log && stage) {
    const downloading = log.stage === 'download';
    return (
      <div class="install install--panel">
        <div class="install__status">
          {!downloading && <Spinner silent />}
          <span class="install__title" role="status">
            {translate(stage)}
          </span>
        </div>
        {downloading ? <DownloadDisplay log={log} /> : <p class="install__hint">{translate('main.install.hint')}</p>}
      </div>
    );
  }
  return (
    <div class="install install--panel">
      {log?.command && <code class="install__command selectable">{log.command}</code>}
      <div class="install__status">
        <Spinner silent />
        <span class="install__title" role="status">
          {translate(log?.command ? 'main.install.running' : 'main.install.starting')}
        </span>
      </div>
      <p class="install__hint">{translate('main.install.hint')}</p>
      <OutputDisclosure lines={log?.lines ?? []} />
    </div>
  );
}
