// The mesh environment's folder in the model browser: a row per mesh; a click selects it, its eye shows or hides it.
import { useState } from 'react';
import { useMesh } from '../mesh/store';
import { Eye, FolderRow } from './ui/treeParts';
import { Icon } from './ui/Icons';

export function MeshBodies() {
  const meshes = useMesh((s) => s.meshes);
  const selected = useMesh((s) => s.selected);
  const [open, setOpen] = useState(true);
  if (!meshes.length) return null;
  return (
    <FolderRow title="Mesh Bodies" open={open} toggle={() => setOpen(!open)}>
      {meshes.map((m) => (
        <div
          key={m.id}
          className={`tree-row${m.id === selected ? ' selected' : ''}${m.visible ? '' : ' hidden'}`}
          onClick={() => useMesh.getState().select(m.id)}
        >
          <Icon name="mesh" size={16} />
          <span className="label">{m.name}</span>
          <Eye
            on={m.visible}
            title={m.visible ? 'Hide' : 'Show'}
            toggle={() => useMesh.getState().setVisible(m.id, !m.visible)}
          />
        </div>
      ))}
    </FolderRow>
  );
}
