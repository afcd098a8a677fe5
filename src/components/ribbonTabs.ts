// Which ribbon tabs show in which state, which of them is active, and the split buttons' memory.
import type { Env } from '../model/store';

export type Tab =
  | 'model'
  | 'surface'
  | 'sketch'
  | 'inspect'
  | 'tools'
  | 'view'
  | 'env'
  | 'studio'
  | 'sheet'
  | 'drawing'
  | 'mesh'
  | 'form'
  | 'assemble'
  | 'component';

export const TAB_LABEL: Readonly<Record<Tab, string>> = {
  model: '3D Model',
  surface: 'Surface',
  sketch: 'Sketch',
  inspect: 'Inspect',
  tools: 'Tools',
  view: 'View',
  env: 'Environments',
  studio: 'Render',
  sheet: 'Sheet Metal',
  drawing: 'Place Views',
  mesh: 'Mesh',
  form: 'Form',
  assemble: 'Assemble',
  component: 'Component',
};

/** What the tab choice depends on. */
export interface TabState {
  env: Env;
  sketching: boolean;
  /** The top level of an assembly is open. */
  assemblyTop: boolean;
  /** A component of an assembly is edited in place. */
  inPlace: boolean;
}

/** The tabs shown, in order. */
export function visibleTabs(t: TabState): Tab[] {
  if (t.assemblyTop && t.env !== 'drawing')
    return t.env === 'render' ? ['assemble', 'view', 'studio'] : ['assemble', 'view'];
  if (t.env === 'drawing') return ['drawing'];
  if (t.env === 'form') return ['form', 'inspect', 'view'];
  const tabs: Tab[] = [];
  if (t.inPlace) tabs.push('component');
  tabs.push('model');
  if (t.env === 'sheet') tabs.push('sheet');
  tabs.push('sketch', 'surface', 'inspect', 'tools', 'view', 'env');
  if (t.env === 'render') tabs.push('studio');
  if (t.env === 'mesh') tabs.push('mesh');
  return tabs;
}

/** Tabs marked as contextual ("Sketch" only while sketching). */
export function isContextual(tab: Tab, t: TabState): boolean {
  if (tab === 'sketch') return t.sketching;
  return ['component', 'sheet', 'studio', 'mesh', 'drawing', 'form'].includes(tab);
}

const ENV_TAB: Partial<Record<Env, Tab>> = {
  render: 'studio',
  sheet: 'sheet',
  drawing: 'drawing',
  mesh: 'mesh',
  form: 'form',
};

/** The tab to show after the state changed from `prev` to `next`, starting from the current tab. */
export function followTab(prev: TabState, next: TabState, current: Tab): Tab {
  let tab = current;
  if (next.assemblyTop && !prev.assemblyTop) tab = next.env === 'render' ? 'studio' : 'assemble';
  else if (next.inPlace && !prev.inPlace) tab = 'model';
  if (next.env !== prev.env) tab = ENV_TAB[next.env] ?? (next.assemblyTop ? 'assemble' : 'model');
  if (next.sketching && !prev.sketching) tab = 'sketch';
  else if (!next.sketching && prev.sketching) tab = next.env === 'sheet' ? 'sheet' : 'model';
  const shown = visibleTabs(next);
  return shown.includes(tab) ? tab : shown[0];
}
