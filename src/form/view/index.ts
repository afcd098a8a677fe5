// The form view: what the 3D view shows and does while the form environment is open.
import type { V3 } from '../../model/types';
import { currentFrame } from '../store';

export { FormView, mountForm } from './FormView';
export { formKeys } from './keys';

/** The axes of the form's frame, or null while it has none. */
export function frameAxes(): [V3, V3, V3] | null {
  const f = currentFrame();
  return f ? [f.x, f.y, f.z] : null;
}
