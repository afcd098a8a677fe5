// The path tracer's gradient environment texture on its own, typed as the package types it.
declare module 'three-gpu-pathtracer/src/textures/GradientEquirectTexture.js' {
  export { GradientEquirectTexture } from 'three-gpu-pathtracer';
}
