// @vitest-environment jsdom
// The view guard as rendered: a throwing view is reported, toasted and mounted afresh; a repeat drops the command.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../model/store';
import { extrude, resetStore, resultWith, sketchFeature } from '../model/store/storeFixture';
import { mount, unmount } from './domFixture';
import { ViewGuard } from './ViewGuard';

const S = () => useStore.getState();
// the view keeps failing until the guard has caught this many errors (React retries a failed render once itself)
let failures = 0;
let caught = 0;

function View() {
  if (caught < failures) throw new Error('lost context');
  return <div className="view">ok</div>;
}

function watchConsole() {
  return vi.spyOn(console, 'error').mockImplementation((first: unknown) => {
    if (first === 'viewport error') caught++;
  });
}

beforeEach(() => {
  resetStore();
  S().commit([sketchFeature('s1'), extrude('e1', 's1')]);
  S().setResult(resultWith(1, [{ id: 's1' }, { id: 'e1' }]), false);
  caught = 0;
});
afterEach(() => {
  unmount();
  vi.restoreAllMocks();
});

describe('view guard', () => {
  it('one error is logged, toasted and the view mounted afresh; the running command stays', () => {
    watchConsole();
    S().startCommand('fillet');
    failures = 1;
    mount(
      <ViewGuard>
        <View />
      </ViewGuard>,
    );
    expect(document.querySelector('.view')?.textContent).toBe('ok');
    expect(caught).toBe(1);
    expect(S().message).toEqual({ text: 'The 3D view hit an error and was reloaded (lost context)', level: 'error' });
    expect(S().command?.kind).toBe('fillet');
  });

  it('a second error within 5 s cancels the running command and finishes the open sketch', () => {
    watchConsole();
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    failures = 2;
    mount(
      <ViewGuard>
        <View />
      </ViewGuard>,
    );
    expect(document.querySelector('.view')?.textContent).toBe('ok');
    expect(caught).toBe(2);
    expect([S().mode, S().command]).toEqual(['model', null]);
  });
});
