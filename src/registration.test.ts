// @vitest-environment jsdom
// Importing a module registers nothing: every table environments fill (the registry's environments and
// views, the sketch editor's tools, actions, commit steps and overlays, the icon set's additions, where
// lengths find the document's unit) stays empty until `installEnvironments()`, and is empty again after
// its teardown.
import { describe, expect, it } from 'vitest';
import { useEnvironments } from './environments/registry';
import {
  sketchAction,
  sketchOverlays,
  sketchToolIds,
  runCommitSteps,
  type ToolHost,
} from './viewport/sketch/framework';
import { addedIcons } from './components/ui/Icons';
import { docUnit } from './model/units';
import { useStore } from './model/store';
import { installEnvironments } from './installed';
import type { SketchData } from './sketch/types';

// every module of the front end but the page's entry, which mounts the window when it loads
const modules = import.meta.glob(['./**/*.{ts,tsx}', '!./**/*.test.{ts,tsx}', '!./**/*.bench.ts', '!./main.tsx']);

const ACTIONS = ['autoConstrain', 'drive', 'editDimension', 'deleteConstraints', 'close'] as const;

function tables() {
  const { envs, views } = useEnvironments.getState();
  const sketch: SketchData = { points: [], entities: [], constraints: [] };
  return {
    environments: Object.keys(envs),
    views: Object.keys(views),
    sketchTools: sketchToolIds(),
    sketchActions: ACTIONS.filter((id) => sketchAction(id)),
    sketchOverlays: sketchOverlays().length,
    commitStepsRan: runCommitSteps(sketch, {} as ToolHost) !== sketch,
    icons: addedIcons(),
    unitFromStore: docUnit() === 'in',
  };
}

const EMPTY = {
  environments: [],
  views: [],
  sketchTools: [],
  sketchActions: [],
  sketchOverlays: 0,
  commitStepsRan: false,
  icons: [],
  unitFromStore: false,
};

describe('registration', () => {
  it('happens on installing the environments only, and their teardown takes all of it back', async () => {
    const paths = Object.keys(modules);
    expect(paths.length).toBeGreaterThan(300);
    for (const path of paths) await modules[path]();
    useStore.setState({ units: 'in' });
    expect(tables()).toEqual(EMPTY);
    const uninstall = installEnvironments();
    const installed = tables();
    expect(installed.environments.length).toBeGreaterThan(5);
    expect(installed.sketchTools.length).toBeGreaterThan(40);
    expect(installed.sketchActions).toEqual([...ACTIONS]);
    expect(installed.sketchOverlays).toBeGreaterThan(0);
    expect(installed.icons.length).toBeGreaterThan(0);
    expect(installed.unitFromStore).toBe(true);
    uninstall();
    expect(tables()).toEqual(EMPTY);
  }, 120_000);
});
