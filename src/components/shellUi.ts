// The shell's own flags that are no document state: the new-design dialog and the shortcut table.
import { create } from 'zustand';

interface ShellUi {
  newDialog: boolean;
  help: boolean;
  set(patch: Partial<Pick<ShellUi, 'newDialog' | 'help'>>): void;
}

export const useShellUi = create<ShellUi>()((set) => ({
  newDialog: false,
  help: false,
  set: (patch) => set(patch),
}));
