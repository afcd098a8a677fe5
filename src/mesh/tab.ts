// The mesh environment's ribbon tab: import and export, repair and edit, and fitting CAD geometry to a scan.
import { useStore } from '../model/store';
import { environment, type CommandId } from '../environments/registry';
import type { Btn, Panel } from '../environments/ribbon';
import { commandOr } from '../components/ui/commands';
import { meshTipKey } from './tips';

const S = () => useStore.getState();

export function meshTab(): Panel[] {
  const selected = environment('mesh')?.state?.hasSelection ?? false;
  const m = (icon: string, label: string, id: CommandId & `mesh.${string}`, always = false): Btn => ({
    icon,
    label,
    img: meshTipKey(id),
    run: commandOr(id, label),
    disabled: !always && !selected,
  });
  return [
    {
      title: 'Import',
      cols: [m('import', 'Import Mesh', 'mesh.import', true), m('export', 'Export STL', 'mesh.exportStl')],
    },
    {
      title: 'Edit',
      cols: [
        m('repair', 'Repair', 'mesh.repair'),
        m('decimate', 'Reduce', 'mesh.reduce'),
        [
          m('smoothMesh', 'Smooth', 'mesh.smooth'),
          m('fillHoles', 'Fill Holes', 'mesh.fillHoles'),
          m('flip', 'Flip Normals', 'mesh.flipNormals'),
        ],
        [
          m('trash', 'Delete', 'mesh.delete'),
          m('home', 'Align to Origin', 'mesh.alignToOrigin'),
          m('scale', 'Scale', 'mesh.scale'),
        ],
        [m('split', 'Plane Cut', 'mesh.planeCut'), m('mirror', 'Mirror Copy', 'mesh.mirrorCopy')],
      ],
    },
    {
      title: 'Create',
      cols: [
        [
          m('sketch', 'Section to Sketch', 'mesh.sectionToSketch'),
          m('plane', 'Fit Plane', 'mesh.fitPlane'),
          m('axis', 'Fit Cylinder', 'mesh.fitCylinder'),
        ],
        m('convert', 'Mesh to Solid', 'mesh.toSolid'),
      ],
    },
    { title: 'Exit', cols: [{ icon: 'exit', label: 'Finish Mesh', run: () => S().setEnv('model') }] },
  ];
}
