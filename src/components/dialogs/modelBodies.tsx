// The bodies of the model-feature dialogs: for each kind, its rows in order over the command's draft, by family
// in the modules beside this table.
import type { BodyProps } from '../dialogParts';
import { Combine, Mirror, MoveBody, PatternCirc, PatternRect, PatternSketch, Split } from './bodyOpsBodies';
import { Chamfer, DeleteFace, FaceDraft, Fillet, Shell, Thicken } from './dressBodies';
import { Hole, Thread } from './holeBodies';
import { Coil, Emboss, Extrude, Loft, Patch, Pipe, Revolve, Rib, Stitch, Sweep } from './sketchedBodies';

type ModelKind =
  | 'extrude'
  | 'revolve'
  | 'loft'
  | 'patch'
  | 'stitch'
  | 'sweep'
  | 'pipe'
  | 'coil'
  | 'rib'
  | 'emboss'
  | 'fillet'
  | 'chamfer'
  | 'shell'
  | 'draft'
  | 'thicken'
  | 'deleteFace'
  | 'hole'
  | 'thread'
  | 'split'
  | 'combine'
  | 'moveBody'
  | 'mirror'
  | 'patternRect'
  | 'patternCirc'
  | 'patternSketch';

export const MODEL_BODIES: { [K in ModelKind]: (p: BodyProps<K>) => React.ReactElement } = {
  extrude: Extrude,
  revolve: Revolve,
  loft: Loft,
  patch: Patch,
  stitch: Stitch,
  sweep: Sweep,
  pipe: Pipe,
  coil: Coil,
  rib: Rib,
  emboss: Emboss,
  fillet: Fillet,
  chamfer: Chamfer,
  shell: Shell,
  draft: FaceDraft,
  thicken: Thicken,
  deleteFace: DeleteFace,
  hole: Hole,
  thread: Thread,
  split: Split,
  combine: Combine,
  moveBody: MoveBody,
  mirror: Mirror,
  patternRect: PatternRect,
  patternCirc: PatternCirc,
  patternSketch: PatternSketch,
};
