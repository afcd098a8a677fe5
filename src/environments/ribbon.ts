// The ribbon's contract with the environments: buttons, columns and panels, and the tabs an environment brings.
import type { StoreState } from '../model/store/state';
import type { ShellState } from './ids';

/** One button. */
export interface Btn {
  icon: string;
  label: string;
  key?: string;
  /** Tool-tip key: the command kind, or "sk-" and the sketch tool. */
  img?: string;
  run?: () => void;
  active?: boolean;
  disabled?: boolean;
  /** The variants of a split button. */
  menu?: Btn[];
}

/** A column: one large button, or a stack of up to three small ones. */
export type Column = Btn | Btn[];

export interface Panel {
  title: string;
  cols: Column[];
  /** Small buttons as icons only, in this many columns. */
  grid?: number;
}

/** A tab's id; each environment names its own. */
export type Tab = string;

/** A tab an environment brings: its label, whether it is marked as contextual, and its panels now. */
export interface RibbonTab {
  id: Tab;
  label: string;
  contextual?: (t: ShellState) => boolean;
  panels: (s: StoreState) => Panel[];
}

/** An environment's part of the ribbon. */
export interface EnvironmentRibbon {
  tabs?: RibbonTab[];
  /**
   * The tabs shown: the environments, lowest layer first, each change the list the ones before them made
   * (add theirs, or replace it while they fill the window).
   */
  shown?(tabs: Tab[], t: ShellState): Tab[];
  /** The tab to show after the state changed from `prev` to `next`, from the one chosen so far (same order). */
  follow?(prev: ShellState, next: ShellState, tab: Tab): Tab;
}

/** Every button of a panel list, split-button variants included. */
export function allButtons(panels: Panel[]): Btn[] {
  return panels
    .flatMap((p) => p.cols.flatMap((c) => (Array.isArray(c) ? c : [c])))
    .flatMap((b) => [b, ...(b.menu ?? [])]);
}
