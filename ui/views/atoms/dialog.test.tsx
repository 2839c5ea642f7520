import { fireEvent, render, screen } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { ConfirmDialog, Dialog } from './dialog';

describe('dialog', () => {
  it('focuses the cancel button, and cycles Tab and Shift+Tab among its controls', () => {
    render(
      <ConfirmDialog title="Remove" body="Sure?" confirmLabel="Remove" onCancel={() => undefined} onConfirm={() => undefined}>
        <input aria-label="Name" />
      </ConfirmDialog>,
    );
    const dialog = screen.getByRole('dialog');
    const input = screen.getByRole('textbox', { name: 'Name' });
    const cancel = screen.getByRole('button', { name: 'Cancel' });
    const confirm = screen.getByRole('button', { name: 'Remove' });
    expect(document.activeElement).toBe(cancel);
    // Document order: the input in the content, then cancel, then confirm.
    fireEvent.keyDown(cancel, { key: 'Tab' });
    expect(document.activeElement).toBe(confirm);
    fireEvent.keyDown(confirm, { key: 'Tab' });
    expect(document.activeElement).toBe(input);
    fireEvent.keyDown(input, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(confirm);
    expect(dialog.getAttribute('aria-modal')).toBe('true');
  });

  it('takes the focus itself when its cancel button is disabled by a reason', () => {
    render(<Dialog title="Working" cancelReason="Cannot stop now" onCancel={() => undefined} />);
    const cancel = screen.getByRole('button', { name: 'Cancel' }) as HTMLButtonElement;
    expect(cancel.disabled).toBe(true);
    expect(document.activeElement).toBe(screen.getByRole('dialog'));
    // From outside the list, Shift+Tab goes to the last focusable; here there is none, so nothing moves.
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(screen.getByRole('dialog'));
  });

  it('cancels on Escape without passing the key on, and on a press of the backdrop only', () => {
    const onCancel = vi.fn();
    const outside = vi.fn();
    document.addEventListener('keydown', outside);
    render(<Dialog title="Remove" description="Gone for good" onCancel={onCancel} />);
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(outside).not.toHaveBeenCalled();
    fireEvent.pointerDown(screen.getByRole('dialog'));
    expect(onCancel).toHaveBeenCalledTimes(1);
    fireEvent.pointerDown(document.querySelector('.dialog__backdrop') as Element);
    expect(onCancel).toHaveBeenCalledTimes(2);
    document.removeEventListener('keydown', outside);
  });

  it('is labelled by its title and described by its description, plain without an icon', () => {
    render(<Dialog title="Remove" description="Gone for good" onCancel={() => undefined} />);
    const dialog = screen.getByRole('dialog');
    expect(dialog.classList.contains('dialog--plain')).toBe(true);
    expect(document.getElementById(dialog.getAttribute('aria-labelledby') ?? '')?.textContent).toBe('Remove');
    expect(document.getElementById(dialog.getAttribute('aria-describedby') ?? '')?.textContent).toBe('Gone for good');
    // A plain dialog's description sits in the content block.
    expect(dialog.querySelector('.dialog__content .dialog__description')).not.toBeNull();
  });

  it('leaves out an empty content block and puts the description under the title when it has an icon', () => {
    render(<Dialog title="Remove" description="Gone" icon={<span class="x" />} onCancel={() => undefined} />);
    const dialog = screen.getByRole('dialog');
    expect(dialog.classList.contains('dialog--plain')).toBe(false);
    expect(dialog.querySelector('.dialog__header .dialog__description')).not.toBeNull();
    expect(dialog.querySelector('.dialog__content')).toBeNull();
  });

  it('gives the focus back to where it was when it closes', () => {
    function Host() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button onClick={() => setOpen(true)}>Open</button>
          {open && <Dialog title="T" onCancel={() => setOpen(false)} />}
        </>
      );
    }
    render(<Host />);
    const opener = screen.getByRole('button', { name: 'Open' });
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('draws points, a warning point and a danger confirm', () => {
    const onConfirm = vi.fn();
    render(
      <ConfirmDialog
        title="Uninstall"
        points={[{ title: 'Moved to the bin', body: 'You can restore it' }, { title: 'Careful', warning: true }]}
        footnote="Sessions stay"
        confirmLabel="Uninstall"
        danger
        onCancel={() => undefined}
        onConfirm={onConfirm}
      />,
    );
    const items = document.querySelectorAll('.points__item');
    expect(items.length).toBe(2);
    expect(items[1]?.classList.contains('points__item--warning')).toBe(true);
    const confirm = screen.getByRole('button', { name: 'Uninstall' });
    expect(confirm.classList.contains('button--danger')).toBe(true);
    fireEvent.click(confirm);
    expect(onConfirm).toHaveBeenCalled();
  });
});
