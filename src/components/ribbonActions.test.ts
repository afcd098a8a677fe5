// @vitest-environment jsdom
// Ribbon buttons that reach outside the store: the material choice brought to the eye, Derive outside the desktop program.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { allButtons, ribbonPanels } from './ribbonPanels';
import { focusMaterial } from './partModeller/tabs';
import { withShellEnvironments } from './environmentFixture';

withShellEnvironments();

const S = () => useStore.getState();

beforeEach(() => {
  resetStore();
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = '';
});

describe('Material button', () => {
  it('drops the command and Measure, shows the properties, then focuses and pulses the material choice for 1200 ms', () => {
    const select = document.createElement('select');
    select.id = 'material-select';
    document.body.append(select);
    S().startMeasure();
    useStore.setState({ panel: 'appearance' });
    focusMaterial();
    expect([S().command, S().measure, S().panel]).toEqual([null, null, 'props']);
    vi.advanceTimersByTime(49);
    expect(document.activeElement).not.toBe(select);
    vi.advanceTimersByTime(1);
    expect(document.activeElement).toBe(select);
    expect(select.classList.contains('pulse')).toBe(true);
    vi.advanceTimersByTime(1199);
    expect(select.classList.contains('pulse')).toBe(true);
    vi.advanceTimersByTime(1);
    expect(select.classList.contains('pulse')).toBe(false);
  });
});

describe('Derive button', () => {
  it('outside the desktop program says it needs it', async () => {
    const derive = allButtons(ribbonPanels('model', S())).find((b) => b.label === 'Derive')!;
    derive.run!();
    await vi.advanceTimersByTimeAsync(0);
    expect(S().message).toEqual({ text: 'Derive needs the desktop app', level: 'error' });
    expect(S().features).toEqual([]);
  });
});
