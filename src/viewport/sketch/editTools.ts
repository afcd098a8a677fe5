// One call that plugs the modify, transform, constraint, dimension and measure tools, the editor actions,
// the dimension commit step and the glyph and dimension overlays into the sketch editor.
import { registerConstraintTools } from './constraintTools';
import { registerModifyTools } from './modifyTools';

export function registerEditTools(): () => void {
  const offs = [registerConstraintTools(), registerModifyTools()];
  return () => offs.forEach((f) => f());
}
