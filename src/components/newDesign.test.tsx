// @vitest-environment jsdom
// The new-design dialog rendered with document tabs: what Create hands the tabs, the kinds, the unit memory and closing.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { NewDesignDialog, NEW_UNITS_KEY } from './NewDesignDialog';
import { registerEnvironment } from '../environments/registry';
import { useShellUi } from './shellUi';
import { withShellEnvironments } from './environmentFixture';

withShellEnvironments();

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
let created: [string, string, string][];
let unregister: () => void;

function open(): void {
  act(() => useShellUi.getState().set({ newDialog: true }));
}

const fire = (el: Element, type: string) =>
  act(() => void el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true })));
const button = (text: string) => {
  const b = [...document.querySelectorAll<HTMLButtonElement>('.dialog button')].find((x) => x.textContent === text);
  if (!b) throw new Error(`no button ${text}`);
  return b;
};
const nameField = () => document.querySelector<HTMLInputElement>('.dialog input.field');
const press = (target: EventTarget, key: string) =>
  act(() => void target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })));

function type(text: string): void {
  const input = nameField()!;
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

beforeEach(() => {
  localStorage.clear();
  created = [];
  unregister = registerEnvironment({
    id: 'files',
    state: {
      tabs: [{ id: 'doc1', name: 'Part1', dirty: false, active: true }],
      suggestName: (kind) => (kind === 'sheet' ? 'SheetMetal1' : 'Part2'),
    },
    commands: {
      'docs.switchTo': () => undefined,
      'docs.close': () => undefined,
      'docs.newTab': ({ kind, name, units }) => void created.push([kind, name, units]),
    },
  });
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  act(() => root.render(<NewDesignDialog />));
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  unregister();
  act(() => useShellUi.getState().set({ newDialog: false }));
});

describe('new-design dialog', () => {
  it('leaves an empty name to the tabs, so a second part is not named like the first', () => {
    open();
    expect(document.querySelector('.dialog h2')?.textContent).toBe('What do you want to design?');
    expect(nameField()?.placeholder).toBe('Part2');
    fire(button('Create'), 'click');
    expect(created).toEqual([['part', '', 'mm']]);
    expect(useShellUi.getState().newDialog).toBe(false);
  });

  it.each([
    ['Enter in the name field', 'Enter'],
    ['the Create button', 'click'],
  ])('creates with the typed name, trimmed: %s', (_how, how) => {
    open();
    type('  Bracket  ');
    if (how === 'Enter') press(nameField()!, 'Enter');
    else fire(button('Create'), 'click');
    expect(created).toEqual([['part', 'Bracket', 'mm']]);
  });

  it('a chosen kind shows its description and suggested name; inches are remembered for the next opening', () => {
    open();
    fire(button('Sheet Metal Part'), 'click');
    expect(document.querySelector('.dialog .detail .hint')?.textContent).toBe(
      'A part made from bent sheet: faces, flanges and bends, with the flat pattern for cutting.',
    );
    expect(nameField()?.placeholder).toBe('SheetMetal1');
    fire(button('Inch (in)'), 'click');
    fire(button('Create'), 'click');
    expect(created).toEqual([['sheet', '', 'in']]);
    expect(localStorage.getItem(NEW_UNITS_KEY)).toBe('in');
    open();
    expect(button('Inch (in)').className).toBe('on');
    expect(document.querySelector('.dialog .kind.on')?.textContent).toBe('Part Design');
    expect(nameField()?.value).toBe('');
  });

  it('a drawing has no name field and never takes a name typed for another kind; a double-click creates it', () => {
    open();
    type('Bracket');
    fire(button('Drawing'), 'click');
    expect(nameField()).toBeNull();
    fire(button('Drawing'), 'dblclick');
    expect(created).toEqual([['drawing', '', 'mm']]);
  });

  it.each([
    ['Escape', () => press(window, 'Escape')],
    ['Cancel', () => fire(button('Cancel'), 'click')],
    [
      'a press on the backdrop',
      () =>
        act(
          () =>
            void document.querySelector('.backdrop')!.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true })),
        ),
    ],
  ])('%s closes it without creating', (_name, close) => {
    open();
    close();
    expect(useShellUi.getState().newDialog).toBe(false);
    expect(created).toEqual([]);
  });
});
