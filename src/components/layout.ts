// What fills the main area's three columns: the part's or the assembly's browser and panel, and whether the timeline shows.
import type { Env } from '../model/store';

export interface MainColumns {
  /** The drawing workspace takes the whole main area. */
  drawing: boolean;
  browser: 'model' | 'assembly';
  timeline: boolean;
  right: 'props' | 'assembly';
}

/** The columns for the environment, at an assembly's top level or not. */
export function mainColumns(env: Env, assemblyTop: boolean): MainColumns {
  return {
    drawing: env === 'drawing',
    browser: assemblyTop ? 'assembly' : 'model',
    timeline: !assemblyTop,
    right: assemblyTop && env !== 'render' ? 'assembly' : 'props',
  };
}
