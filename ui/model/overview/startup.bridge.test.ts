// Both windows started over the real tool client and host bindings, against the shared fake bridge.
import names from '../../../shared/names.json';
import * as host from '../../client/host';
import { toolApi } from '../../client/toolApi';
import { installFakeBridge, okLine, uninstallFakeBridge } from '../../tests/fakeBridge';
import { demoOverview } from '../../tests/fixtures';
import { agent, overviewOf, settle } from './fakes.testing';
import { startMainWindow, startPopoverWindow } from './startup';

afterEach(() => {
  uninstallFakeBridge();
});

const overviewRuns = (bridge: ReturnType<typeof installFakeBridge>) =>
  bridge.toolCalls().filter((args) => args[0] === 'desktop' && args[1] === 'overview').length;

describe('main window over the bridge', () => {
  it('shows the remembered overview, then the fresh one, and registers the configuration files', async () => {
    const old = overviewOf([agent({ id: 'old-agent' })]);
    const bridge = installFakeBridge({ label: 'main', remembered: `progress\n${okLine(old)}\n\n` });
    let release!: () => void;
    bridge.answerOnce('desktop overview', { data: demoOverview, until: new Promise<void>((resolve) => (release = resolve)) });
    const { app, ready, stop } = startMainWindow({ tool: toolApi, host });
    await ready;
    await vi.waitFor(() => expect(app.store.getSnapshot().overview).toMatchObject({ status: 'ready', remembered: true }));
    release();
    await bridge.settled();
    expect(app.store.getSnapshot().overview).toEqual({ status: 'ready', overview: demoOverview });
    const expected = demoOverview.agents.flatMap((item) => (item.configFile === null ? [] : [item.configFile]));
    await vi.waitFor(() => expect(bridge.callsOf(names.commands.watchPaths).map((call) => call.args)).toEqual([{ paths: expected }]));

    bridge.emit(names.events.changed, null);
    await bridge.settled();
    expect(overviewRuns(bridge)).toBe(2);
    // Same files again: nothing more is sent to the watcher.
    await settle();
    await bridge.settled();
    expect(bridge.callsOf(names.commands.watchPaths)).toHaveLength(1);

    bridge.emit(names.events.navigate, { view: 'settings' }, { target: 'main' });
    expect(app.store.getSnapshot().settings).toBe('general');
    stop();
    expect(bridge.listenerCount()).toBe(0);
  });
});

describe('popover over the bridge', () => {
  it('refreshes when the host says a refresh is due, and only then once it has an overview', async () => {
    const bridge = installFakeBridge({ label: 'popover' });
    const { app, ready } = startPopoverWindow({ tool: toolApi, host, hasFocus: () => true, languageChanged: () => false });
    await ready;
    await bridge.settled();
    expect(app.store.getSnapshot().overview.status).toBe('ready');
    expect(bridge.callsOf(names.commands.rememberedOverview)).toHaveLength(0);
    expect(bridge.callsOf(names.commands.watchPaths)).toHaveLength(0);

    bridge.emit(names.events.popoverShown, false, { target: 'popover' });
    await bridge.settled();
    expect(overviewRuns(bridge)).toBe(1);
    bridge.emit(names.events.popoverShown, true, { target: 'popover' });
    await bridge.settled();
    expect(overviewRuns(bridge)).toBe(2);
    // Addressed to the main window: the popover does not hear it.
    bridge.emit(names.events.popoverShown, true, { target: 'main' });
    await bridge.settled();
    expect(overviewRuns(bridge)).toBe(2);
  });
});
