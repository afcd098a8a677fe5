// What fills the main area: one environment's workspace over all of it, or the three columns (browser, 3D view
// over the timeline, right panel), each given by the topmost open environment that has one.
import {
  openEnvironments,
  type Columns,
  type EnvironmentId,
  type Registered,
  type ShellState,
} from '../environments/registry';

export interface MainColumns {
  /** The environment whose workspace takes the whole main area, or null. */
  workspace: EnvironmentId | null;
  browser: EnvironmentId | null;
  /** The environment whose view goes under the 3D view, or null for none. */
  timeline: EnvironmentId | null;
  panel: EnvironmentId | null;
}

/** The environment that gives each part of the main area at this shell state. */
export function mainColumns(t: ShellState, envs: Registered): MainColumns {
  const open = openEnvironments(t, envs);
  const first = (slot: keyof Columns) => open.find((e) => e.columns && slot in e.columns)?.id ?? null;
  const timeline = open.find((e) => e.columns && 'timeline' in e.columns);
  return {
    workspace: first('workspace'),
    browser: first('browser'),
    timeline: timeline?.columns?.timeline ? timeline.id : null,
    panel: first('panel'),
  };
}
