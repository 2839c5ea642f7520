// The host's bridge script, run against a stand-in of the web channel: what it sends to the host
// and when, for the commands the host asks it to send before the page's own script has loaded.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { QorBridge } from '../../client/bridge';

const SHIM = readFileSync(join(__dirname, '..', '..', '..', 'host', 'platform', 'bridge_shim.js'), 'utf8');

interface Sent {
  id: number;
  command: string;
  args: unknown;
}

function startShim(early: string[]) {
  const sent: Sent[] = [];
  let answer: (id: number, ok: boolean, text: string) => void = () => {};
  const host = {
    answer: { connect: (f: typeof answer) => (answer = f) },
    event: { connect: () => {} },
    invoke: (id: number, command: string, text: string) => sent.push({ id, command, args: JSON.parse(text) }),
  };
  let channelUp: () => void = () => {};
  // The channel's handshake finishes later, as the real one does over the engine's transport.
  function QWebChannel(_transport: unknown, ready: (channel: unknown) => void) {
    channelUp = () => ready({ objects: { host } });
  }
  const fakeWindow: { __QOR_BRIDGE__?: QorBridge } = {};
  const source = SHIM.replace('__QOR_LABEL__', '"main"')
    .replace('__QOR_PLATFORM__', '"linux"')
    .replace('__QOR_EARLY__', JSON.stringify(early));
  new Function('window', 'qt', 'QWebChannel', source)(fakeWindow, { webChannelTransport: {} }, QWebChannel);
  const bridge = fakeWindow.__QOR_BRIDGE__!;
  return {
    bridge,
    sent,
    connect: async () => {
      channelUp();
      await bridge.ready;
      await Promise.resolve();
    },
    reply: (id: number, ok: boolean, value: unknown) => answer(id, ok, JSON.stringify(value)),
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('bridge script: commands asked early', () => {
  it('asks them once the channel is up, before the page calls, and gives that answer to the first call', async () => {
    const shim = startShim(['remembered_overview']);
    expect(shim.sent).toEqual([]);
    await shim.connect();
    expect(shim.sent).toEqual([{ id: 1, command: 'remembered_overview', args: {} }]);
    shim.reply(1, true, { remembered: 1 });

    await expect(shim.bridge.invoke('remembered_overview', {})).resolves.toEqual({ remembered: 1 });
    expect(shim.sent).toHaveLength(1);

    // Only the first call: a later one is asked again, for what is true then.
    const second = shim.bridge.invoke('remembered_overview');
    await settle();
    expect(shim.sent.map((s) => s.command)).toEqual(['remembered_overview', 'remembered_overview']);
    shim.reply(2, true, { remembered: 2 });
    await expect(second).resolves.toEqual({ remembered: 2 });
  });

  it('serves a call made before the channel is up with the same single request', async () => {
    const shim = startShim(['remembered_overview']);
    const call = shim.bridge.invoke('remembered_overview', {});
    await shim.connect();
    expect(shim.sent).toHaveLength(1);
    shim.reply(1, true, null);
    await expect(call).resolves.toBeNull();
  });

  it('sends calls with arguments, other commands and pages without early commands as before', async () => {
    const shim = startShim(['remembered_overview']);
    await shim.connect();
    const withArgs = shim.bridge.invoke('remembered_overview', { extra: 1 });
    const other = shim.bridge.invoke('watch_paths', { paths: [] });
    await settle();
    expect(shim.sent.map((s) => [s.command, s.args])).toEqual([
      ['remembered_overview', {}],
      ['remembered_overview', { extra: 1 }],
      ['watch_paths', { paths: [] }],
    ]);
    shim.reply(2, false, 'refused');
    shim.reply(3, true, null);
    await expect(withArgs).rejects.toBe('refused');
    await expect(other).resolves.toBeNull();

    const plain = startShim([]);
    await plain.connect();
    expect(plain.sent).toEqual([]);
  });

  it('keeps an early failure for the page that asks, and leaves no unhandled rejection when none does', async () => {
    const unhandled: unknown[] = [];
    const note = (reason: unknown) => unhandled.push(reason);
    process.on('unhandledRejection', note);
    try {
      const shim = startShim(['remembered_overview']);
      await shim.connect();
      shim.reply(1, false, 'cannot read it');
      await settle();
      await expect(shim.bridge.invoke('remembered_overview')).rejects.toBe('cannot read it');

      const untaken = startShim(['remembered_overview']);
      await untaken.connect();
      untaken.reply(1, false, 'cannot read it');
      await settle();
      await settle();
      expect(unhandled).toEqual([]);
    } finally {
      process.off('unhandledRejection', note);
    }
  });
});
