// The mesh environment as the shell sees it: its tab and commands, its undo history, the bodies it keeps
// with the document, its keys, and the meshes it hands the kernel document for Mesh to Solid.
import { useStore } from '../model/store';
import { savedByWrite, writtenBySave } from '../model/store/document';
import { trackPartStore } from '../model/store/track';
import { errorText } from '../lib/errors';
import {
  patchState,
  publishView,
  registerEnvironment,
  type Commands,
  type Environment,
  type KeyLike,
} from '../environments/registry';
import { encodeBase64, meshData } from './codec';
import { meshActions } from './actions';
import { mirrorCopy, savedNow, useMesh, type MeshEntry, type MeshState } from './store';
import { toStl, type Mesh } from './ops';
import type { MeshSource } from '../kernel/doc';
import { meshTab } from './tab';
import { workedOutOffThread, workOutOffThread } from './shadingOffThread';
import { readMeshKeys } from './fileKeys';
import { MESH_TIP_IMAGES, MESH_TOOL_INFO } from './tips';
import { createElement, Fragment } from 'react';
import { MeshBodies } from '../components/MeshBodies';
import { MeshPanel } from '../components/MeshPanel';
import { CreateMeshPanel } from '../components/CreateMeshPanel';

declare module '../environments/ids' {
  interface EnvironmentStates {
    mesh: {
      /** A mesh body is selected, so the buttons that act on one are enabled. */
      hasSelection: boolean;
      /** The part's workspace is the mesh's. */
      open?: boolean;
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
const M = () => useMesh.getState();

/**
 * What File → Export STL writes of a document's meshes: the selected mesh, else every visible one in one file;
 * null with none to write.
 */
export function exportedMeshes(m: Pick<MeshState, 'meshes' | 'selected'>): { name: string; bytes: Uint8Array } | null {
  const chosen = m.meshes.find((e) => e.id === m.selected);
  const entries = chosen ? [chosen] : m.meshes.filter((e) => e.visible);
  if (!entries.length) return null;
  const parts = entries.map((e) => toStl(e.mesh));
  // binary STL: an 80-byte header and a triangle count, then 50 bytes per triangle
  const triangles = parts.reduce((n, b) => n + (b.length - 84) / 50, 0);
  const bytes = new Uint8Array(84 + 50 * triangles);
  new DataView(bytes.buffer).setUint32(80, triangles, true);
  let at = 84;
  for (const b of parts) {
    bytes.set(b.subarray(84), at);
    at += b.length - 84;
  }
  return { name: entries.length === 1 ? entries[0].name.replace(/\.[^./\\]*$/, '') : '', bytes };
}
const failed = (what: string, e: unknown) => S().toast(`${what} failed: ${errorText(e)}`, 'error');

/** A document's meshes while another document is shown, with their selection and history. */
type ParkedMeshes = Pick<MeshState, 'meshes' | 'selected' | 'past' | 'future' | 'savedMeshes' | 'savedAt'>;

/** The meshes the part file's save is writing. */
const written = writtenBySave<MeshEntry[]>();

const EMPTY: ParkedMeshes = { meshes: [], selected: null, past: [], future: [], savedMeshes: null, savedAt: 0 };

const COMMANDS: Commands = {
  // a dialog that cannot reach the host ends in words, as every file command does
  'mesh.import': () => void meshActions.importFile().catch((e: unknown) => failed('Import', e)),
  'mesh.exportStl': () => void meshActions.exportStl().catch((e: unknown) => failed('Export', e)),
  'mesh.repair': () => void meshActions.repair(),
  'mesh.reduce': () => void meshActions.decimate(),
  'mesh.smooth': () => void meshActions.smooth(),
  'mesh.fillHoles': () => void meshActions.fillHoles(),
  'mesh.flipNormals': () => void meshActions.flipNormals(),
  'mesh.delete': () => meshActions.remove(),
  'mesh.alignToOrigin': () => void meshActions.center(),
  'mesh.scale': () => void meshActions.scale(),
  'mesh.planeCut': () => void meshActions.planeCut(),
  'mesh.mirrorCopy': () => void mirrorCopy(),
  'mesh.sectionToSketch': () => void meshActions.sectionToSketch(),
  'mesh.fitPlane': () => meshActions.fitPlane(),
  'mesh.fitCylinder': () => meshActions.fitCylinder(),
  'mesh.toSolid': () => meshActions.toSolid(),
};

/** Escape ends a fit that waits for a click on the scan. */
function endFit(): boolean {
  if (!M().fit) return false;
  useMesh.setState({ fit: null });
  return true;
}

/**
 * The mesh environment around its own Escape handler (asked for Escape while the environment is open), without
 * the commands that `registerMeshEnvironment` brings.
 */
export function meshEnvironment(
  parts: { keys?: (e: KeyLike) => boolean } & Partial<Omit<Environment<'mesh'>, 'keys'>> = {},
): Environment<'mesh'> {
  const { keys, ...rest } = parts;
  return {
    id: 'mesh',
    layer: 20,
    isOpen: (t) => t.states.mesh?.open === true,
    state: { hasSelection: M().selected != null, open: S().env === 'mesh' },
    track: trackPartStore('mesh', (s) => ({ open: s.env === 'mesh' })),
    ribbon: {
      tabs: [{ id: 'mesh', label: 'Mesh', contextual: () => true, panels: meshTab }],
      shown: (tabs, t) => (t.states.mesh?.open ? [...tabs, 'mesh'] : tabs),
      follow: (prev, next, tab) => (next.states.mesh?.open && !prev.states.mesh?.open ? 'mesh' : tab),
    },
    keyRank: 20,
    tips: { info: MESH_TOOL_INFO, pictures: MESH_TIP_IMAGES },
    keys: (e) => e.key === 'Escape' && S().env === 'mesh' && (endFit() || keys?.(e) === true),
    history: {
      undo: () => M().undo(),
      redo: () => M().redo(),
      canUndo: () => M().past.length > 0,
      canRedo: () => M().future.length > 0,
    },
    document: {
      capture: (): ParkedMeshes => {
        const { meshes, selected, past, future, savedMeshes, savedAt } = M();
        return { meshes, selected, past, future, savedMeshes, savedAt };
      },
      restore: (parked) => useMesh.setState({ ...((parked as ParkedMeshes | null) ?? EMPTY), fit: null }),
      save: (at) => {
        written.wrote(at, M().meshes);
        // the arrays as they are: the part file's writer makes their Base64 text, off the page's thread for a
        // large part
        return {
          meshes: M().meshes.map(({ id, name, visible, mesh }) => ({
            id,
            name,
            visible,
            positions: mesh.positions,
            indices: mesh.indices,
            ...(mesh.colors ? { colors: mesh.colors } : {}),
          })),
        };
      },
      parkedSaved: (parked, at) => {
        const p = parked as ParkedMeshes;
        const wrote = written.take(at);
        // without what the save wrote there is nothing to hold as saved: the meshes stay unsaved
        if (!wrote) return { parked: p, changed: 'meshes' };
        const changed = p.meshes === wrote.value ? null : 'meshes';
        return { parked: { ...p, savedMeshes: wrote.value, savedAt: at }, changed };
      },
      read: readMeshKeys,
      stl: () => {
        const stl = exportedMeshes(M());
        return stl && { name: stl.name, base64: encodeBase64(stl.bytes) };
      },
      // its read has already decoded and checked the bodies
      open: (file) => {
        const meshes = (file.meshes as MeshEntry[] | undefined) ?? [];
        useMesh.setState({ ...EMPTY, meshes, ...savedNow(meshes), fit: null });
      },
    },
    documentKinds: { mesh: { prefix: 'Scan', start: () => S().setEnv('mesh') } },
    browser: () => createElement(MeshBodies),
    startHint: () =>
      createElement(
        Fragment,
        null,
        'Start with ',
        createElement('b', null, 'Import Mesh'),
        ', then ',
        createElement('b', null, 'Repair'),
        ' and ',
        createElement('b', null, 'Fill Holes'),
        ', then ',
        createElement('b', null, 'Mesh to Solid'),
        '.',
      ),
    // the selected mesh and its operations, then the meshes made from scratch
    panel: () => createElement(Fragment, null, createElement(MeshPanel), createElement(CreateMeshPanel)),
    ...rest,
  };
}

// every mesh is a new object when it changes (the operations never edit one in place), so its number stands
// for its content
const meshNumbers = new WeakMap<Mesh, number>();
let lastNumber = 0;
function meshNumber(mesh: Mesh): number {
  let n = meshNumbers.get(mesh);
  if (n === undefined) meshNumbers.set(mesh, (n = ++lastNumber));
  return n;
}

/** The meshes of one list as the kernel document reads them. */
export function meshSource(meshes: readonly MeshEntry[]): MeshSource {
  return {
    data: (ids) => meshes.filter((m) => ids.includes(m.id)).map(meshData),
    version: (ids) =>
      ids
        .map((id) => {
          const entry = meshes.find((m) => m.id === id);
          return entry ? meshNumber(entry.mesh) : '-';
        })
        .join(),
  };
}

export function registerMeshEnvironment(): () => void {
  const off = registerEnvironment(meshEnvironment({ commands: COMMANDS }));
  const unsubscribe = useMesh.subscribe((m, prev) => {
    if ((m.selected != null) !== (prev.selected != null)) {
      patchState('mesh', { hasSelection: m.selected != null });
    }
  });
  useMesh.setState({ fitAt: meshActions.fitAt });
  // a large mesh's shading and holes are worked out off the page's thread, whichever way it came (opened, edited)
  const workOut = useMesh.subscribe((m, prev) => {
    if (m.meshes === prev.meshes) return;
    for (const { mesh, shaded, holes } of m.meshes) {
      if ((shaded && holes !== undefined) || !workedOutOffThread(mesh)) continue;
      void workOutOffThread(mesh).then((known) => {
        if (!known) return;
        const before = M().meshes;
        M().knowOf(mesh, known);
        // a save under way wrote the meshes as they were: its file holds them as they are now too
        written.replace(before, M().meshes);
      });
    }
  });
  // a save (or an open) of the part holds the meshes as they went into the file; a change made while the file
  // was written stays unsaved
  const unsaved = useStore.subscribe((s, prev) => {
    if (!savedByWrite(s, prev)) return;
    const saved = written.saved(s.savedAt, M().meshes);
    useMesh.setState(savedNow(saved));
    if (M().meshes !== saved) useStore.getState().setSideSaved('meshes', false);
  });
  // a new source for every new list of meshes, so the rebuild loop looks again when they change
  let offMeshes = publishView('meshes', meshSource(M().meshes));
  const unfollow = useMesh.subscribe((m, prev) => {
    if (m.meshes === prev.meshes) return;
    const off = offMeshes;
    offMeshes = publishView('meshes', meshSource(m.meshes));
    off();
  });
  return () => {
    workOut();
    unsaved();
    unfollow();
    unsubscribe();
    offMeshes();
    useMesh.setState({ fitAt: undefined });
    off();
  };
}
