// The form manipulator: its drawing on the scene, its picks and drags, and the transforms they make.
export { dragXf, MANIP_PX, pickHandle, type ManipFrame, type ManipView } from './geom';
export { Manip, sceneManipView } from './Manip';
export { applyXf, describeXf, type Handle, type Xf } from './xf';
