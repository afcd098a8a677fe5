// Tests' shell: the environments the program installs that the shell routes by, registered around each test,
// without their commands (so a button says what is not there) and without files, updater and sketch tools.
import { afterEach, beforeEach } from 'vitest';
import { registerPartModeller } from './partModeller/environment';
import { drawingEnvironment } from '../drawing/environment';
import { registerEnvironment } from '../environments/registry';
import { meshEnvironment } from '../mesh/environment';
import { registerRenderEnvironment } from '../render/environment';
import { registerAssemblyEnvironment } from '../assembly/environment';
import { registerFormEnvironment } from '../form/environment';

export function installShellEnvironments(): () => void {
  const offs = [
    registerPartModeller(),
    registerEnvironment(drawingEnvironment()),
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
