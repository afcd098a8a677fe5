// The assembly document's records: components, their occurrences, joints and the joint tables.
import type { Feature, SheetStyle, V3 } from '../../model/types';

export type { V3 };

/** The part that a component carries: embedded, or the copy read from its linked file. */
export interface PartData {
  features: Feature[];
  appearances?: Record<string, string>;
  hiddenBodies?: number[];
  sheet?: SheetStyle;
  /** The End-of-Part position while the component is edited in place; null or absent: the whole list. */
  marker?: number | null;
  /** Absent: the default material. */
  material?: string;
}

/** The part file a component is linked to, with the fingerprint of its text when it was read. */
export interface PartSource {
  path: string;
  hash: string;
}

export interface AsmComponent {
  id: string;
  name: string;
  source?: PartSource;
  part: PartData;
}

/** A placed instance of a component; `T` is the 4 x 4 placement in column-major order. */
export interface Occurrence {
  id: string;
  comp: string;
  name: string;
  T: number[];
  grounded?: boolean;
  hidden?: boolean;
}

export const SNAP_KINDS = ['planeCenter', 'cylAxis', 'circle', 'edgePoint', 'vertex', 'faceCenter', 'point'] as const;
export type SnapKind = (typeof SNAP_KINDS)[number];
export type SnapPos = 'bottom' | 'middle' | 'top' | 'start' | 'mid' | 'end';

/** Where a joint origin was snapped, so that it can follow the part after an edit. */
export interface SnapRef {
  kind: SnapKind;
  body: number;
  pos?: SnapPos;
  radius?: number;
}

/** A frame on an occurrence, in the component's own part coordinates. */
export interface JointOrigin {
  occ: string;
  o: V3;
  z: V3;
  x: V3;
  snap?: SnapRef;
}

export const JOINT_TYPES = ['rigid', 'revolute', 'slider', 'cylindrical', 'pinSlot', 'planar', 'ball'] as const;
export type JointType = (typeof JOINT_TYPES)[number];
export type JointAxis = 'x' | 'y' | 'z';

export interface JointLimit {
  min?: number;
  max?: number;
}

export interface Joint {
  id: string;
  name: string;
  type: JointType;
  /** On component 1, the one that moved onto component 2 when the joint was made. */
  a: JointOrigin;
  b: JointOrigin;
  flip?: boolean;
  offset: V3;
  /** Degrees about the joint Z. */
  angle: number;
  rotAxis?: JointAxis;
  slideAxis?: JointAxis;
  /** Per degree of freedom: degrees for rotations, millimetres for slides. */
  values: number[];
  limits?: (JointLimit | null)[];
  suppressed?: boolean;
  asBuilt?: boolean;
}

export interface AsmDoc {
  components: AsmComponent[];
  occurrences: Occurrence[];
  joints: Joint[];
}

export interface Dof {
  name: string;
  turns: boolean;
}

const turn = (name: string): Dof => ({ name, turns: true });
const slide = (name: string): Dof => ({ name, turns: false });

/** The degrees of freedom of each joint type, in value order. */
export const DOFS: Readonly<Record<JointType, readonly Dof[]>> = {
  rigid: [],
  revolute: [turn('Rotation')],
  slider: [slide('Slide')],
  cylindrical: [turn('Rotation'), slide('Slide')],
  pinSlot: [turn('Rotation'), slide('Slide')],
  planar: [slide('Slide 1'), slide('Slide 2'), turn('Rotation')],
  ball: [turn('Pitch'), turn('Yaw'), turn('Roll')],
};

/** Whether a joint's type is one this program solves; a damaged file can name another. */
export function isJointType(type: unknown): type is JointType {
  return typeof type === 'string' && Object.hasOwn(DOFS, type);
}

/** The joint's degrees of freedom; none for a type this program does not know. */
export function jointDofs(type: string): readonly Dof[] {
  return isJointType(type) ? DOFS[type] : [];
}

/** The joint type's label; a type this program does not know shows as written. */
export function jointLabel(type: string): string {
  return isJointType(type) ? JOINT_LABEL[type] : type;
}

export const JOINT_LABEL: Readonly<Record<JointType, string>> = {
  rigid: 'Rigid',
  revolute: 'Revolute',
  slider: 'Slider',
  cylindrical: 'Cylindrical',
  pinSlot: 'Pin-Slot',
  planar: 'Planar',
  ball: 'Ball',
};

/** Prefixes of new ids. */
export const ID_PREFIX = { component: 'c', occurrence: 'o', joint: 'j' } as const;

/** The identity placement, column-major. */
export const IDENTITY: readonly number[] = Object.freeze([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]);

export function emptyAsmDoc(): AsmDoc {
  return { components: [], occurrences: [], joints: [] };
}
