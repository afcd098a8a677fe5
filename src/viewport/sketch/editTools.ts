// One call that plugs the modify, transform, projection, constraint, dimension and measure tools, the editor actions,
// the dimension commit step and the glyph and dimension overlays into the sketch editor.
import { registerConstraintTools } from './constraintTools';
import { registerModifyTools } from './modifyTools';
import { registerProjectTool } from './projectTool';

export function registerEditTools(): () => void {
  const offs = [registerConstraintTools(), registerModifyTools(), registerProjectTool()];
  return () => offs.forEach((f) => f());
}
