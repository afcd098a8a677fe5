// Questions the page draws itself: buttons it can name, and the loopback host's stand-in for native dialogs.
/** A kind of file a dialog offers: its name and its extensions, without the dot. */
export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface DialogRequest {
  id: number;
  kind: 'open' | 'save' | 'ask';
  title: string;
  message: string;
  path: string;
  filters: DialogFilter[];
  /** A question's kind ("info", "warning", "error" or empty). */
  level?: string;
  /** A question's button labels; empty when the question names none. */
  okLabel?: string;
  cancelLabel?: string;
}

/** One button of a question drawn in the page, and the answer it gives. */
export interface Choice<T> {
  label: string;
  answer: T;
  primary?: boolean;
}

/**
 * A question with named buttons, drawn in the page. Resolves the chosen button's answer; Escape gives the
 * first button's, which also has the focus, so a stray Enter never throws work away.
 */
export function chooseInPage<T>(
  req: Pick<DialogRequest, 'title' | 'message' | 'level'>,
  choices: readonly Choice<T>[],
  className = '',
): Promise<T> {
  return new Promise<T>((resolve) => {
    const backdrop = document.createElement('div');
    backdrop.className = `backdrop host-ask ${className}`.trim();
    const box = document.createElement('div');
    box.className = 'dialog';
    box.setAttribute('role', 'alertdialog');
    box.setAttribute('aria-modal', 'true');
    if (req.level) box.dataset.level = req.level;
    const head = document.createElement('h2');
    head.textContent = req.title || 'Question';
    box.setAttribute('aria-label', head.textContent);
    const text = document.createElement('p');
    text.className = 'ask-message';
    text.textContent = req.message;
    const buttons = document.createElement('div');
    buttons.className = 'buttons';
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      close(choices[0].answer);
    };
    const close = (answer: T) => {
      window.removeEventListener('keydown', onKey, true);
      backdrop.remove();
      resolve(answer);
    };
    const made = choices.map((c) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = c.primary ? 'btn primary' : 'btn';
      b.textContent = c.label;
      b.addEventListener('click', () => close(c.answer));
      buttons.append(b);
      return b;
    });
    box.append(head, text, buttons);
    backdrop.append(box);
    document.body.append(backdrop);
    window.addEventListener('keydown', onKey, true);
    made[0].focus();
  });
}

/**
 * A yes/no question with named buttons, drawn in the page: the browser's own confirm box cannot name its
 * buttons. Resolves true for the confirming button; Escape and the cancelling button give false.
 */
export function askInPage(req: Pick<DialogRequest, 'title' | 'message' | 'level' | 'okLabel' | 'cancelLabel'>) {
  return chooseInPage(req, [
    { label: req.cancelLabel || 'No', answer: false },
    { label: req.okLabel || 'Yes', answer: true, primary: true },
  ]);
}

/**
 * The loopback host's stand-in for native dialogs: a path typed into a prompt of the page, a question asked.
 * `reply` carries the answer back to the host.
 */
export async function answerDialog(req: DialogRequest, reply: (answer: unknown) => Promise<unknown>): Promise<void> {
  let value: string | null;
  if (req.kind === 'ask') {
    const labelled = !!(req.okLabel || req.cancelLabel);
    const yes = labelled ? await askInPage(req) : window.confirm(req.message);
    value = yes ? 'yes' : 'no';
  } else {
    const kinds = req.filters.map((f) => `${f.name} (${f.extensions.map((e) => '.' + e).join(' ')})`).join(', ');
    const what = req.kind === 'open' ? 'Path of the file to open' : 'Path to save to';
    value = window.prompt(`${req.title ? req.title + ': ' : ''}${what}${kinds ? ' — ' + kinds : ''}`, req.path);
    if (value !== null && value.trim() === '') value = null;
  }
  void reply({ id: req.id, value }).catch(() => undefined);
}
