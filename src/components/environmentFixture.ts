// Tests' shell: the environments the program installs that the shell routes by, registered around each test,
// without their commands (so a button says what is not there) and without files, updater and sketch tools; the
// drawing follows the part's saves as it does in the program.
import { afterEach, beforeEach } from 'vitest';
import { registerPartModeller } from './partModeller/environment';
import { drawingEnvironment, followDrawingSaves } from '../drawing/environment';
import { registerEnvironment, type ShellState } from '../environments/registry';
import type { Env } from '../model/store';
import { meshEnvironment } from '../mesh/environment';
import { registerRenderEnvironment } from '../render/environment';
import { registerAssemblyEnvironment } from '../assembly/environment';
import { formTabState, registerFormEnvironment } from '../form/environment';

export function installShellEnvironments(): () => void {
  const offs = [
    registerPartModeller(),
    registerEnvironment(drawingEnvironment()),
    followDrawingSaves(),
    registerEnvironment(meshEnvironment()),
    registerRenderEnvironment(),
    registerAssemblyEnvironment(),
    registerFormEnvironment(),
  ];
  return () => offs.reverse().forEach((off) => off());
}

/** Registers the shell's environments before each test of the file and takes them away after it. */
export function withShellEnvironments(): void {
  let off = () => undefined as void;
  beforeEach(() => {
    off = installShellEnvironments();
  });
  afterEach(() => off());
}

/** What the part store's environments say of themselves, as a shell state holds it, while its workspace is `env`. */
export function workspaceStates(env: Env): ShellState['states'] {
  return {
    model: { workspace: env },
    mesh: { hasSelection: false, open: env === 'mesh' },
    form: { ...formTabState(), open: env === 'form' },
    drawing: { open: env === 'drawing' },
    render: { tracer: false, open: env === 'render' },
  };
}
