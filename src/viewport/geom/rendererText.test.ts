import { describe, expect, it } from 'vitest';
import { rendererText } from './rendererText';

describe('renderer text', () => {
  it.each([
    ['ANGLE (Mesa, llvmpipe (LLVM 15.0.6, 256 bits), OpenGL 4.5)', 'OpenGL · Mesa · llvmpipe (LLVM 15.0.6'],
    [
      'ANGLE (NVIDIA, NVIDIA GeForce RTX 3060 Direct3D11 vs_5_0 ps_5_0, D3D11)',
      'Direct3D · NVIDIA · NVIDIA GeForce RTX 3060 Direct3D11 vs_5_0 ps_5_0',
    ],
    ['ANGLE (Apple, Apple M1, OpenGL 4.1)', 'OpenGL · Apple · Apple M1'],
    ['Apple GPU', 'Metal · Apple GPU'],
    ['llvmpipe (LLVM 15.0.6, 256 bits)', 'WebGL2 · llvmpipe (LLVM 15.0.6 · 256 bits'],
    ['Vulkan 1.3 (SwiftShader Device)', 'Vulkan · Vulkan 1.3 (SwiftShader Device'],
    ['', 'WebGL2'],
    [null, 'WebGL2'],
  ])('%s → %s', (raw, text) => {
    expect(rendererText(raw)).toBe(text);
  });

  it.each([
    ['Apple GPU', ''],
    ['ANGLE (Mesa, llvmpipe (LLVM 15.0.6, 256 bits), OpenGL 4.5)', 'OpenGL · Mesa · llvmpipe (LLVM 15.0.6'],
  ])('the readout said "Metal · Apple GPU" for WebKit\'s masked renderer off a Mac: %s → "%s"', (raw, text) => {
    expect(rendererText(raw, false)).toBe(text);
  });
});
