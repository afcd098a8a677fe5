// The ribbon contract's types and the tab panels, re-exported where the shell's readers have always found them.
export type { Btn, Column, Panel } from '../environments/ribbon';
export { allButtons } from '../environments/ribbon';
export { ribbonPanels } from './ribbonTabs';
