// Which ribbon tabs show in which state, which of them is active, and the split buttons' memory. The tabs
// themselves come from the environments: the shell only puts their lists together.
import type { StoreState } from '../model/store';
import { byLayer, useEnvironments, type Registered, type ShellState } from '../environments/registry';
import type { Panel, RibbonTab, Tab } from '../environments/ribbon';

export type { Tab } from '../environments/ribbon';

/** What the tab choice depends on. */
export type TabState = ShellState;

const now = () => useEnvironments.getState().envs;

function tabOf(tab: Tab, envs: Registered): RibbonTab | undefined {
  for (const env of byLayer(envs).reverse()) {
    const found = env.ribbon?.tabs?.find((t) => t.id === tab);
    if (found) return found;
  }
  return undefined;
}

/** The tabs shown, in order. */
export function visibleTabs(t: TabState, envs: Registered = now()): Tab[] {
  let tabs: Tab[] = [];
  for (const env of byLayer(envs)) if (env.ribbon?.shown) tabs = env.ribbon.shown(tabs, t);
  return tabs;
}

/** The label a tab shows. */
export function tabLabel(tab: Tab, envs: Registered = now()): string {
  return tabOf(tab, envs)?.label ?? tab;
}

/** Tabs marked as contextual. */
export function isContextual(tab: Tab, t: TabState, envs: Registered = now()): boolean {
  return tabOf(tab, envs)?.contextual?.(t) ?? false;
}

/** The tab to show after the state changed from `prev` to `next`, starting from the current tab. */
export function followTab(prev: TabState, next: TabState, current: Tab, envs: Registered = now()): Tab {
  let tab = current;
  for (const env of byLayer(envs)) if (env.ribbon?.follow) tab = env.ribbon.follow(prev, next, tab);
  const shown = visibleTabs(next, envs);
  return shown.includes(tab) ? tab : shown[0];
}

/** The panels of a tab in the store's current state; none for a tab nobody brings. */
export function ribbonPanels(tab: Tab, s: StoreState, envs: Registered = now()): Panel[] {
  return tabOf(tab, envs)?.panels(s) ?? [];
}
