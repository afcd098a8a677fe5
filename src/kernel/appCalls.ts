// The host's commands about the program itself: start-up and its window, and updates.
import { invoke } from './pageHost';

/** One progress step in the splash window's status line. */
export function splashStatus(text: string, pct: number): Promise<void> {
  return invoke<void>('splash_status', { text, pct });
}

/** Shows and focuses the main window and closes the splash. */
export function appReady(): Promise<void> {
  return invoke<void>('app_ready', {});
}

/** The core's answer to "shall this page warm the kernel?": yes for the first page of a host, no after. */
export function claimWarmUp(): Promise<boolean> {
  return invoke<boolean>('claim_warm_up', {});
}

/** Tells the desktop window whether closing it must ask first: the page holds unsaved documents. */
export function closeGuard(unsaved: boolean): Promise<void> {
  return invoke<void>('close_guard', { unsaved });
}

/** Ends the program, as closing its window does. */
export function appQuit(): Promise<void> {
  return invoke<void>('app_quit', {});
}

/** The core's answer to an update check: the running version and the newer release it found, if any. */
export interface UpdateStatus {
  current: string;
  available: { version: string; notes?: string | null; date?: string | null } | null;
  /** Install at once, without asking (set through the environment for unattended updates). */
  auto: boolean;
}

/** Asks the release server for a newer release; the core keeps what it found for `updateInstall`. */
export function updateCheck(): Promise<UpdateStatus | null> {
  return invoke<UpdateStatus | null>('update_check', {});
}

/** Downloads, verifies and installs the release the last check found; "update-progress" events follow it. */
export function updateInstall(): Promise<void> {
  return invoke<void>('update_install', {});
}

/** Starts the program again (after an install, the new version); it does not come back. */
export function updateRestart(): Promise<void> {
  return invoke<void>('update_restart', {});
}
