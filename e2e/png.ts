// A small PNG reader for the browser tests: enough to tell a painted screenshot from a blank one.
import { inflateSync } from 'node:zlib';

export interface Image {
  width: number;
  height: number;
  channels: number;
  pixels: Uint8Array; // rows of width * channels bytes, 8 bits per channel
}

const CHANNELS: Record<number, number> = { 0: 1, 2: 3, 4: 2, 6: 4 };

export function readPng(data: Uint8Array): Image {
  const sig = [137, 80, 78, 71, 13, 10, 26, 10];
  if (!sig.every((b, i) => data[i] === b)) throw new Error('not a PNG file');
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
  let at = 8;
  let width = 0,
    height = 0,
    channels = 0;
  const idat: Uint8Array[] = [];
  while (at < data.length) {
    const len = view.getUint32(at);
    const type = String.fromCharCode(...data.subarray(at + 4, at + 8));
    const body = data.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      width = view.getUint32(at + 8);
      height = view.getUint32(at + 12);
      const depth = body[8],
        color = body[9],
        interlace = body[12];
      if (depth !== 8 || interlace !== 0 || !(color in CHANNELS)) throw new Error('unsupported PNG layout');
      channels = CHANNELS[color];
    } else if (type === 'IDAT') {
      idat.push(body);
    } else if (type === 'IEND') {
      break;
    }
    at += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = new Uint8Array(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = pixels.subarray(y * stride, (y + 1) * stride);
    const prev = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : new Uint8Array(stride);
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? row[x - channels] : 0;
      const b = prev[x];
      const c = x >= channels ? prev[x - channels] : 0;
      let v = src[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c,
          pa = Math.abs(p - a),
          pb = Math.abs(p - b),
          pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      row[x] = v & 0xff;
    }
  }
  return { width, height, channels, pixels };
}

// How many different colours the picture holds (a blank page has one or two).
export function distinctColours(img: Image): number {
  const seen = new Set<number>();
  const { pixels, channels } = img;
  for (let i = 0; i < pixels.length; i += channels) {
    let key = 0;
    for (let c = 0; c < Math.min(channels, 3); c++) key = key * 256 + pixels[i + c];
    seen.add(key);
    if (seen.size > 10000) break;
  }
  return seen.size;
}

/** The mean colour (r, g, b) of the square of pixels within r of (x, y), clipped to the picture. */
export function meanColour(img: Image, x: number, y: number, r = 4): [number, number, number] {
  const sum = [0, 0, 0];
  let n = 0;
  for (let j = Math.max(0, Math.round(y) - r); j <= Math.min(img.height - 1, Math.round(y) + r); j++) {
    for (let i = Math.max(0, Math.round(x) - r); i <= Math.min(img.width - 1, Math.round(x) + r); i++) {
      const at = (j * img.width + i) * img.channels;
      for (let k = 0; k < 3; k++) sum[k] += img.pixels[at + Math.min(k, img.channels - 1)];
      n++;
    }
  }
  return sum.map((v) => v / Math.max(1, n)) as [number, number, number];
}
