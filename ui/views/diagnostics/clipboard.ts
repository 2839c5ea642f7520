// Writing text to the clipboard: the asynchronous clipboard where the page may use it, else a copy command.
export async function writeClipboard(text: string): Promise<void> {
  const clipboard = typeof navigator === 'undefined' ? undefined : navigator.clipboard;
  if (clipboard && typeof clipboard.writeText === 'function') {
    try {
      await clipboard.writeText(text);
      return;
    } catch {
      // Some web views refuse the asynchronous clipboard on a custom scheme; the copy command still works there.
    }
  }
  copyWithCommand(text);
}

function copyWithCommand(text: string): void {
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.style.position = 'fixed';
  field.style.opacity = '0';
  const before = document.activeElement as HTMLElement | null;
  document.body.appendChild(field);
  field.select();
  let copied = false;
  try {
    copied = document.execCommand('copy');
  } finally {
    field.remove();
    before?.focus?.();
  }
  if (!copied) throw new Error('the clipboard refused the text');
}
