// The sketch editor's open drive, for its panel and its drawing: which dimension runs (at most one) and the
// frame clock drives run on (the window's, or a test's), written through the actions below.
import { create } from 'zustand';
import type { LenUnit } from '../../model/types';
import { EditorDrive, windowClock, type FrameClock } from './driveRun';
import type { EditorStore } from './framework';

interface DriveState {
  drive: EditorDrive | null;
  clock: FrameClock;
  /** Counts the opened and closed drives: the change listeners hear each one. */
  changes: number;
}

const useDriveStore = create<DriveState>()(() => ({ drive: null, clock: windowClock, changes: 0 }));

/** The open drive of the editor, for its panel. */
export function currentDrive(): EditorDrive | null {
  return useDriveStore.getState().drive;
}

/** Tests step the drive by hand. */
export function setDriveClock(clock: FrameClock): void {
  useDriveStore.setState({ clock });
}

/** Calls `f` after a drive opens or closes; returns the unsubscribe. */
export function onDriveChange(f: () => void): () => void {
  return useDriveStore.subscribe((s, prev) => {
    if (s.changes !== prev.changes) f();
  });
}

const announce = () => useDriveStore.setState((s) => ({ changes: s.changes + 1 }));

/** Closes the editor's drive; with `restore` the dimension goes back to its value before driving. */
export function stopDrive(restore: boolean): void {
  const d = currentDrive();
  useDriveStore.setState({ drive: null });
  d?.close(restore);
  announce();
}

/** Closes the running drive and opens one of this dimension (or the selected one) in its place. */
export function openDrive(id: string | undefined, unit: () => LenUnit, store: EditorStore): void {
  stopDrive(false);
  useDriveStore.setState({ drive: EditorDrive.open(id, useDriveStore.getState().clock, unit, store) });
  announce();
}
