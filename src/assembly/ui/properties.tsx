// The right panel without a command: the properties of the one selected occurrence or joint, or the summary.
import { Euler, Matrix4 } from 'three';
import { ActionButton, Choice, Hint, Row, Toggle } from '../../components/ui/controls';
import { Card, Stat } from '../../components/ui/cards';
import { DEFAULT_MATERIAL, MATERIALS, materialChoiceLabel } from '../../model/materials';
import { fmtVolume, unitLabel } from '../../model/units';
import { APPEARANCES, bodyLook } from '../../model/appearances';
import { dofCount } from '../solve/solve';
import type { AsmSel, CompResult } from '../store/state';
import { jointDofs, jointLabel, type AsmDoc, type Joint, type Occurrence } from '../types';
import { ANIMATE_SECONDS } from './actions';
import { fmtMass, type BomRow } from './bom';
import { useActions } from './context';
import { positionText } from './motionDialogs';
import { Num } from './parts';

/** A placement's rotation as X, Y, Z angles in degrees to 2 decimals. */
export function rotationText(T: readonly number[]): string {
  const e = new Euler().setFromRotationMatrix(new Matrix4().fromArray(T), 'XYZ');
  return [e.x, e.y, e.z].map((r) => `${((r * 180) / Math.PI).toFixed(2).replace(/^-(0\.00)$/, '$1')}°`).join(' · ');
}

export function OccProperties({
  doc,
  occ,
  result,
  row,
  outdated,
}: {
  doc: AsmDoc;
  occ: Occurrence;
  result: CompResult | undefined;
  row: BomRow | undefined;
  outdated: boolean;
}) {
  const act = useActions();
  const comp = doc.components.find((c) => c.id === occ.comp);
  const path = comp?.source?.path;
  const bodies = result?.res?.bodies;
  const material = comp?.part.material ?? DEFAULT_MATERIAL;
  return (
    <Card title={occ.name} right={path ? 'linked part' : 'component'}>
      {path ? <Hint>{`${path}${outdated ? ' · changed on disk' : ''}`}</Hint> : null}
      <div className="stats">
        <Stat label="Bodies" value={bodies ? bodies.length : '…'} />
        <Stat label="Volume" value={row ? fmtVolume(row.volume).join(' ') : '…'} />
        <Stat label="Mass" value={row ? fmtMass(row.mass) : '…'} sub="each" />
      </div>
      <Row label="Position">
        <span className="value">{`${positionText(occ.T)} ${unitLabel()}`}</span>
      </Row>
      <Row label="Rotation">
        <span className="value">{rotationText(occ.T)}</span>
      </Row>
      <Toggle label="Grounded" value={!!occ.grounded} onChange={(on) => act.setGrounded(occ.id, on)} />
      {path ? (
        <Row label="Material">
          <span className="value" title="A linked part's material is set in its own file">
            {material}
          </span>
        </Row>
      ) : (
        <Choice
          label="Material"
          value={material}
          options={MATERIALS.map((m) => [m.name, materialChoiceLabel(m)] as const)}
          onChange={(m) => comp && act.setComponentMaterial(comp.id, m)}
        />
      )}
      {comp && bodies?.length ? (
        <Choice
          label="Appearance"
          value={bodyLook(comp.part.appearances ?? {}, bodies, 0) ?? APPEARANCES[0].id}
          options={APPEARANCES.map((a) => [a.id, a.name] as const)}
          onChange={(id) => act.setComponentAppearance(comp.id, id)}
        />
      ) : null}
      <div>
        {path ? (
          <>
            <ActionButton label="Open Part" onClick={() => act.openPart(occ.id)} />
            {outdated ? <ActionButton label="Update from File" onClick={() => act.updateLinked([occ.comp])} /> : null}
            <ActionButton label="Break Link" onClick={() => act.breakLink(occ.id)} />
          </>
        ) : (
          <ActionButton label="Edit in Place" onClick={() => act.editInPlace(occ.id)} />
        )}
        <ActionButton label="Move" onClick={() => act.startMove([occ.id])} />
        <ActionButton label="Joint" onClick={() => act.startJoint()} />
        <ActionButton label="Insert Another" onClick={() => act.copyOccurrence(occ.id)} />
      </div>
    </Card>
  );
}

export function JointProperties({ doc, joint: j, problem }: { doc: AsmDoc; joint: Joint; problem?: string }) {
  const act = useActions();
  const name = (id: string) => doc.occurrences.find((o) => o.id === id)?.name ?? '?';
  const moves = dofCount(j) > 0;
  return (
    <Card title={j.name} right={`${jointLabel(j.type)}${j.asBuilt ? ' · as-built' : ''}`}>
      <Hint>{`${name(j.a.occ)} → ${name(j.b.occ)}`}</Hint>
      {problem ? <div className="dialog-error">{problem}</div> : null}
      {jointDofs(j.type).map((dof, i) => (
        <Num
          key={dof.name}
          label={dof.name}
          unit={dof.turns ? '°' : 'mm'}
          value={j.values[i] ?? 0}
          onChange={(v) =>
            act.driveJoint(
              j.id,
              jointDofs(j.type).map((_, k) => (k === i ? v : (j.values[k] ?? 0))),
            )
          }
        />
      ))}
      <div>
        <ActionButton label="Edit" onClick={() => act.editJoint(j.id)} />
        {moves ? (
          <>
            <ActionButton label="Drive" onClick={() => act.startDrive(j.id)} />
            <ActionButton label="Animate" onClick={() => act.animateJoint(j.id, ANIMATE_SECONDS)} />
          </>
        ) : null}
        <ActionButton label={j.suppressed ? 'Unsuppress' : 'Suppress'} onClick={() => act.toggleSuppressJoint(j.id)} />
      </div>
    </Card>
  );
}

export function Summary({ doc, sel }: { doc: AsmDoc; sel: readonly AsmSel[] }) {
  return (
    <Card title="Assembly">
      <div className="stats">
        <Stat label="Components" value={doc.occurrences.length} />
        <Stat label="Joints" value={doc.joints.length} />
      </div>
      {sel.length > 1 ? <Hint>{`${sel.length} selected`}</Hint> : null}
      <ul className="tips asm-tips">
        <li>
          <b>Insert</b> a saved part, or <b>New Component</b> to model one here (it opens for editing).
        </li>
        <li>
          <b>Joint</b> (J): click a snap point on the part that moves, then where it goes. Pick the motion.
        </li>
        <li>
          Drag a jointed part to move it as its joint allows. Double-click a part to <b>edit it in place</b>.
        </li>
      </ul>
    </Card>
  );
}
