// The part store's options slice: the view settings and the program's options, written through to local storage.
import type { GetState, OptionsActions, OptionsState, SetState } from './state';
import { loadOptions, loadView, OPTIONS_KEY, VIEW_KEY, writeStored } from './view';

export function initialOptions(): OptionsState {
  return { view: loadView(), options: loadOptions() };
}

export function optionsActions(set: SetState, get: GetState): OptionsActions {
  return {
    setView: (patch) => {
      const view = { ...get().view, ...patch };
      set({ view });
      writeStored(VIEW_KEY, view);
    },
    setOptions: (patch) => {
      const options = { ...get().options, ...patch };
      set({ options });
      writeStored(OPTIONS_KEY, options);
    },
  };
}
