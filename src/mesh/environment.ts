// The mesh environment as the shell sees it: its tab, the bodies it keeps with the document, and its keys.
import { useStore } from '../model/store';
import { registerEnvironment, type Environment, type KeyLike } from '../environments/registry';
import { serializeMeshes, type MeshEntryLike } from './codec';
import { meshTab } from './tab';
import { createElement, Fragment } from 'react';
import { MeshPanel } from '../components/MeshPanel';
import { CreateMeshPanel } from '../components/CreateMeshPanel';

declare module '../environments/ids' {
  interface EnvironmentStates {
    mesh: {
      /** A mesh body is selected, so the buttons that act on one are enabled. */
      hasSelection: boolean;
    };
  }
  interface CommandArgs {
    'mesh.import': void;
    'mesh.exportStl': void;
    'mesh.repair': void;
    'mesh.reduce': void;
    'mesh.smooth': void;
    'mesh.fillHoles': void;
    'mesh.flipNormals': void;
    'mesh.delete': void;
    'mesh.alignToOrigin': void;
    'mesh.scale': void;
    'mesh.planeCut': void;
    'mesh.mirrorCopy': void;
    'mesh.sectionToSketch': void;
    'mesh.fitPlane': void;
    'mesh.fitCylinder': void;
    'mesh.toSolid': void;
  }
}

const S = () => useStore.getState();

// The mesh bodies of the part file, kept with each document so a part file opened and saved again never
// loses them.
let held: MeshEntryLike[] = [];

/** The mesh environment around its own Escape handler: asked for Escape while the environment is open. */
export function meshEnvironment(
  parts: { keys?: (e: KeyLike) => boolean } & Partial<Omit<Environment<'mesh'>, 'keys'>> = {},
): Environment<'mesh'> {
  const { keys, ...rest } = parts;
  return {
    id: 'mesh',
    layer: 20,
    isOpen: (t) => t.env === 'mesh',
    state: { hasSelection: false },
    ribbon: {
      tabs: [{ id: 'mesh', label: 'Mesh', contextual: () => true, panels: meshTab }],
      shown: (tabs, t) => (t.env === 'mesh' ? [...tabs, 'mesh'] : tabs),
      follow: (prev, next, tab) => (next.env === 'mesh' && prev.env !== 'mesh' ? 'mesh' : tab),
    },
    keyRank: 20,
    keys: (e) => e.key === 'Escape' && S().env === 'mesh' && keys?.(e) === true,
    document: {
      capture: () => held,
      restore: (parked) => {
        held = (parked as MeshEntryLike[] | null) ?? [];
      },
      save: () => ({ meshes: serializeMeshes(held) }),
      open: (file) => {
        held = (file.meshes as MeshEntryLike[] | undefined) ?? [];
      },
    },
    documentKinds: { mesh: { prefix: 'Scan', start: () => S().setEnv('mesh') } },
    // the selected mesh and its operations, then the meshes made from scratch
    panel: () => createElement(Fragment, null, createElement(MeshPanel), createElement(CreateMeshPanel)),
    ...rest,
  };
}

export function registerMeshEnvironment(): () => void {
  return registerEnvironment(meshEnvironment());
}
