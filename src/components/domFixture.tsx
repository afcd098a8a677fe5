// Rendering shell components into jsdom for tests: one mounted tree at a time, and mouse events inside act.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
let host: HTMLDivElement | null = null;

/** Mounts the element into a fresh host on the page and answers the host. */
export function mount(el: React.ReactElement): HTMLDivElement {
  host = document.createElement('div');
  document.body.append(host);
  const r = createRoot(host);
  root = r;
  act(() => r.render(el));
  return host;
}

/** Unmounts what `mount` rendered and clears the page. */
export function unmount(): void {
  const r = root;
  if (r) act(() => r.unmount());
  host?.remove();
  root = null;
  host = null;
  document.body.innerHTML = '';
}

export function fire(el: Element, type: string, init: MouseEventInit = {}): void {
  act(() => {
    el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, ...init }));
  });
}

/** Types into a controlled input as the user would, then presses a key in it when one is given. */
export function typeInto(input: HTMLInputElement, text: string, key?: string): void {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  if (key) act(() => void input.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true })));
}
