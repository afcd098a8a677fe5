// The assembly's registered keys reach its own handler: Escape and Enter act on the running command, J
// starts a joint, and the drawing's Escape of a placement mode still comes first.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { assemblyEnvironment } from './environment';
import { useAsmDrawing } from './drawing/hooks';
import { asmState, at, component, cubes, occurrence, openAsm } from './store/asmFixture';
import { installAssemblyStore } from './store/host';
import { installAsmViewport } from './viewport';
import { startJoint } from './store';

const key = (k: string) => ({ key: k, ctrlKey: false, metaKey: false, shiftKey: false });

let uninstall: (() => void)[] = [];
beforeAll(() => {
  uninstall = [installAssemblyStore(), installAsmViewport()];
});
afterAll(() => uninstall.reverse().forEach((u) => u()));

beforeEach(() => {
  useAsmDrawing.setState({ mode: null });
  openAsm(
    {
      components: [component('base', 'Base'), component('arm', 'Arm')],
      occurrences: [occurrence('o1', 'base', at(0), { grounded: true }), occurrence('o2', 'arm', at(10))],
      joints: [],
    },
    { base: cubes(), arm: cubes() },
  );
});

describe("the assembly environment's keys", () => {
  it('Escape cancels the running joint command, J starts one', () => {
    const keys = assemblyEnvironment().keys!;
    expect(keys(key('j'))).toBe(true);
    expect(asmState().tool?.kind).toBe('joint');
    expect(keys(key('Escape'))).toBe(true);
    expect(asmState().tool).toBeNull();
    startJoint();
    expect(asmState().tool?.kind).toBe('joint');
  });

  it("a placement mode of the assembly's drawing takes Escape first", () => {
    startJoint();
    useAsmDrawing.setState({ mode: 'balloon' });
    expect(assemblyEnvironment().keys!(key('Escape'))).toBe(true);
    expect(useAsmDrawing.getState().mode).toBeNull();
    expect(asmState().tool?.kind).toBe('joint');
  });
});
