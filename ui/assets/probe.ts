// A small page that shows the window's label and exercises the bridge, until the real shell is built.
interface Bridge {
  readonly label: string;
  readonly ready: Promise<void>;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void, options?: { target?: string }): Promise<() => void>;
}

const bridge = (window as unknown as { __QOR_BRIDGE__?: Bridge }).__QOR_BRIDGE__;
const root = document.getElementById('root')!;

function row(text: string): HTMLElement {
  const p = document.createElement('p');
  p.textContent = text;
  root.appendChild(p);
  return p;
}

async function main(): Promise<void> {
  document.body.style.cssText = 'font: 14px system-ui, sans-serif; margin: 24px; color: #1d2330; background: #f7f8fa';
  const h = document.createElement('h1');
  h.textContent = bridge ? `QOR · ${bridge.label}` : 'QOR · no bridge';
  root.appendChild(h);
  if (!bridge) return;
  await bridge.ready;
  const events = row('events: none yet');
  let seen = 0;
  for (const name of ['qor://changed', 'qor://popover-shown', 'qor://navigate', 'qor://settings']) {
    await bridge.listen(name, (payload) => {
      seen += 1;
      events.textContent = `events: ${seen}, last ${name} ${JSON.stringify(payload)}`;
    }, name === 'qor://changed' ? undefined : { target: bridge.label });
  }
  try {
    const overview = await bridge.invoke('remembered_overview');
    row(`remembered overview: ${overview === null ? 'none' : `${String(overview).length} characters`}`);
  } catch (e) {
    row(`remembered overview failed: ${String(e)}`);
  }
  try {
    const outcome = (await bridge.invoke('qor', { args: ['route', '--json'] })) as { stdout?: string };
    row(`tool answered: ${(outcome.stdout ?? '').trim().split('\n').pop()?.slice(0, 120) ?? ''}`);
  } catch (e) {
    row(`tool refused: ${String(e)}`);
  }
  if (bridge.label === 'popover') await bridge.invoke('size_popover', { height: document.body.scrollHeight + 24 });
  document.body.dataset.ready = 'true';
}

void main();
