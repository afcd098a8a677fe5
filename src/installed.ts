// The environments the program starts with. Adding an environment is its own folder (its tab, keys, views and
// registration) and one line here.
import { registerPartModeller } from './components/partModeller/environment';
import { registerFiles } from './components/files';
import { registerUpdater } from './components/Updater';
import { registerDrawingEnvironment } from './drawing/environment';
import { registerMeshEnvironment } from './mesh/environment';
import { registerRenderEnvironment } from './render/environment';
import { registerAssemblyEnvironment } from './assembly/environment';
import { registerFormEnvironment } from './form/environment';
import { registerEditTools } from './viewport/sketch/editTools';

export const INSTALLED: readonly (() => () => void)[] = [
  registerPartModeller,
  registerFiles,
  registerDrawingEnvironment,
  registerMeshEnvironment,
  registerRenderEnvironment,
  registerAssemblyEnvironment,
  registerFormEnvironment,
  registerUpdater,
  // the sketch editor registers itself while a sketch is open; these are the tools it is given
  registerEditTools,
];

/** Registers every installed environment; the returned function takes them all away again. */
export function installEnvironments(): () => void {
  const offs = INSTALLED.map((register) => register());
  return () => offs.reverse().forEach((off) => off());
}
