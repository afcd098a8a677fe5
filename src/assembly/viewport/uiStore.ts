// The assembly view's own small state: the tip beside the cursor and the right-click menu, drawn by the overlay.
import { create } from 'zustand';

export interface AsmTip {
  x: number;
  y: number;
  text: string;
}

export interface AsmMenu {
  x: number;
  y: number;
  /** The occurrence the menu is for; null: empty space. */
  occ: string | null;
}

export interface AsmUiState {
  tip: AsmTip | null;
  menu: AsmMenu | null;
}

export const useAsmUi = create<AsmUiState>()(() => ({ tip: null, menu: null }));

export function closeAsmMenu(): void {
  useAsmUi.setState({ menu: null });
}
