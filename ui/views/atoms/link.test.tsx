import { fireEvent, render, screen } from '@testing-library/preact';
import { setLogSink } from '../../model/problems';
import { installFakeBridge, uninstallFakeBridge } from '../../tests/fakeBridge';
import { Link } from './link';
import { NavRow } from './navRow';

afterEach(() => {
  uninstallFakeBridge();
  setLogSink(null);
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('external links', () => {
  it.each([
    ['http://console.qorai.example/console', false],
    ['javascript:alert(1)', false],
    ['not an address', false],
    ['https://console.qorai.example/console/wallet', true],
  ])('%s opens in the browser: %s', async (address, opened) => {
    const fake = installFakeBridge();
    const logged: Array<[string, unknown[]]> = [];
    setLogSink((what, detail) => logged.push([what, detail]));
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    render(<Link href={address}>Wallet</Link>);
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    screen.getByText('Wallet').dispatchEvent(click);
    await settle();
    await fake.settled();
    expect(click.defaultPrevented).toBe(true);
    const opens = fake.callsOf('fx:opener.open_url').map((call) => call.args['url']);
    expect(opens).toEqual(opened ? [address] : []);
    if (opened) expect(logged).toEqual([]);
    else {
      expect(logged[0]?.[0]).toBe('external link: could not open');
      expect(JSON.stringify(logged[0]?.[1])).toContain(`refusing to open a non-https address: ${address}`);
    }
  });

  it('draws a link with a variant as a button', () => {
    render(
      <Link href="https://nodejs.org/en/download" variant="default" size="small" icon="external">
        Download
      </Link>,
    );
    expect(screen.getByRole('link').className).toBe('button button--small');
  });

  it('opens a navigation row with an address the same way', async () => {
    const fake = installFakeBridge();
    render(<NavRow icon={null} label="Console" href="https://console.qorai.example/console" />);
    fireEvent.click(screen.getByRole('link'));
    await settle();
    await fake.settled();
    expect(fake.callsOf('fx:opener.open_url')).toHaveLength(1);
  });
});
