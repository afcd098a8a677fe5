// The graphics interface and processor as one short text, from the renderer string the browser reports.

/**
 * "OpenGL · Mesa, llvmpipe" from a renderer text such as "ANGLE (Mesa, llvmpipe (LLVM 15), OpenGL 4.5)".
 * WebKit reports "Apple GPU" on every platform to hide the real one: off a Mac (`mac` false) that says
 * nothing about this machine, and the text is empty (unknown).
 */
export function rendererText(raw: string | null | undefined, mac = true): string {
  if (!raw) return 'WebGL2';
  if (!mac && raw.trim() === 'Apple GPU') return '';
  const api = /OpenGL/i.test(raw)
    ? 'OpenGL'
    : /Direct3D|D3D11|D3D9/i.test(raw)
      ? 'Direct3D'
      : /Metal|Apple/i.test(raw)
        ? 'Metal'
        : /Vulkan/i.test(raw)
          ? 'Vulkan'
          : 'WebGL2';
  const cpu = raw
    .trim()
    .replace(/^ANGLE\s*\(?/, '')
    .replace(/\)$/, '')
    .split(',')
    .slice(0, 2)
    .join(' ·')
    .trim();
  return cpu ? `${api} · ${cpu}` : api;
}
