// The inspection overlays' materials: zebra stripes, draft angle and curvature colours, and the section plane.
import {
  BufferAttribute,
  DoubleSide,
  MeshBasicMaterial,
  Plane,
  ShaderMaterial,
  Vector3,
  type BufferGeometry,
  type Material,
} from 'three';
import type { BodyObj } from './bodies';
import { curvatureColors, draftLimit } from './geom/overlays';

export type AnalysisMode = null | 'zebra' | 'draft' | 'curvature' | 'section';

const offset = { polygonOffset: true, polygonOffsetFactor: 1, polygonOffsetUnits: 1, side: DoubleSide };

const ZEBRA_VERTEX = /* glsl */ `
varying vec3 vNormal;
varying vec3 vView;
void main() {
  vec4 mv = modelViewMatrix * vec4(position, 1.0);
  vNormal = normalize(normalMatrix * normal);
  vView = -mv.xyz;
  gl_Position = projectionMatrix * mv;
}`;

// Stripes of the reflected horizontal bands run on across tangent faces and break at creases.
const ZEBRA_FRAGMENT = /* glsl */ `
varying vec3 vNormal;
varying vec3 vView;
void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 v = normalize(vView);
  vec3 r = reflect(-v, n);
  float s = fract(6.0 * r.y) >= 0.5 ? 1.0 : 0.0;
  gl_FragColor = vec4(vec3(s * 0.92 + 0.04), 1.0);
}`;

const DRAFT_VERTEX = /* glsl */ `
varying vec3 vWorldNormal;
void main() {
  vWorldNormal = normalize(mat3(modelMatrix) * normal);
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}`;

const DRAFT_FRAGMENT = /* glsl */ `
uniform float lim;
varying vec3 vWorldNormal;
void main() {
  float d = normalize(vWorldNormal).y;
  vec3 c = d > lim ? vec3(0.2, 0.78, 0.35) : d < -lim ? vec3(0.3, 0.55, 1.0) : vec3(1.0, 0.75, 0.2);
  if (abs(d) < 0.002) c = vec3(1.0, 0.27, 0.23);
  gl_FragColor = vec4(c, 1.0);
}`;

/** The overlay materials, made once per scene and shared by all bodies. */
export class AnalysisMaterials {
  readonly zebra = new ShaderMaterial({ vertexShader: ZEBRA_VERTEX, fragmentShader: ZEBRA_FRAGMENT, ...offset });
  readonly draft = new ShaderMaterial({
    vertexShader: DRAFT_VERTEX,
    fragmentShader: DRAFT_FRAGMENT,
    uniforms: { lim: { value: draftLimit(1) } },
    ...offset,
  });
  readonly curvature = new MeshBasicMaterial({ vertexColors: true, toneMapped: false, ...offset });
  /** Cuts away everything with x greater than the plane's place. */
  readonly section = new Plane(new Vector3(-1, 0, 0), 0);

  constructor() {
    this.zebra.toneMapped = false;
    this.draft.toneMapped = false;
  }

  setDraftAngle(deg: number): void {
    this.draft.uniforms.lim.value = draftLimit(deg);
  }

  /** The overlay material for a mode other than the section; null for none. */
  material(mode: AnalysisMode): Material | null {
    if (mode === 'zebra') return this.zebra;
    if (mode === 'draft') return this.draft;
    if (mode === 'curvature') return this.curvature;
    return null;
  }

  dispose(): void {
    this.zebra.dispose();
    this.draft.dispose();
    this.curvature.dispose();
  }
}

/** Gives a body its curvature colours (computed once per body, when the overlay first needs them). */
export function ensureCurvatureColors(b: BodyObj): void {
  const g: BufferGeometry = b.mesh.geometry;
  if (g.getAttribute('color')) return;
  const n = g.getAttribute('normal').array as Float32Array;
  g.setAttribute('color', new BufferAttribute(curvatureColors(b.data.positions, n, b.data.indices), 3));
}
