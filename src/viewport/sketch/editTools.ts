// One call that plugs the sketch editor's tools into it: the creation tools, the modify, transform,
// projection, constraint, dimension and measure tools, the editor actions, the dimension commit step and the
// glyph and dimension overlays. Nothing is plugged in before it runs; its answer takes everything away again.
import { registerConstraintTools } from './constraintTools';
import { registerCreationTools } from './create';
import { registerModifyTools } from './modifyTools';
import { registerProjectTool } from './projectTool';

export function registerEditTools(): () => void {
  const offs = [registerCreationTools(), registerConstraintTools(), registerModifyTools(), registerProjectTool()];
  return () => offs.forEach((f) => f());
}
