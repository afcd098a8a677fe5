// The page's code that runs on first use (an environment's views, the path tracer, the font reader, …), fetched
// from the loopback host soon after start-up, while that host has proved itself: once the page may have lost
// its host, another program may hold its address, and the page asks it for nothing. Every file is taken only
// with the hash its build pinned in index.html (the import map's "integrity"), so bytes from anywhere else
// never run, whenever they come.
import { HOST_LINK_EVENT, HOST_STOPPED_TEXT, hasKernel, hostProven, inDesktopWindow, listen } from './api';

/** Each file the build pinned, by its absolute address, with the hash the page takes it under. */
export function pinnedFiles(doc: Document = document): Map<string, string> {
  const pins = new Map<string, string>();
  const map = doc.querySelector('script[type="importmap"]')?.textContent;
  if (!map) return pins;
  let integrity: unknown;
  try {
    integrity = (JSON.parse(map) as { integrity?: unknown }).integrity;
  } catch {
    return pins;
  }
  if (typeof integrity !== 'object' || integrity === null) return pins;
  for (const [url, hash] of Object.entries(integrity))
    if (typeof hash === 'string') pins.set(new URL(url, doc.baseURI).href, hash);
  return pins;
}

const asked = new Set<string>();
let following = false;

/**
 * Fetches every script of the page it does not hold yet, once its loopback host has proved itself, and any
 * that failed again whenever a host proves itself. The scripts are fetched and compiled, not run: each runs
 * when first used, as before. The desktop window's files come from the program itself, at no address another
 * program could take, and keep loading on first use.
 */
export function preloadCode(doc: Document = document): void {
  if (!hasKernel() || inDesktopWindow()) return;
  if (!following) {
    following = true;
    listen(HOST_LINK_EVENT, (now) => {
      if (now === 'up') void preloadNow(doc);
    });
  }
  void preloadNow(doc);
}

async function preloadNow(doc: Document): Promise<void> {
  if (!(await hostProven())) return;
  const running = new Set([...doc.querySelectorAll<HTMLScriptElement>('script[type="module"][src]')].map((s) => s.src));
  for (const [url, integrity] of pinnedFiles(doc)) {
    if (!url.endsWith('.js') || running.has(url) || asked.has(url)) continue;
    asked.add(url);
    const link = doc.createElement('link');
    link.rel = 'modulepreload';
    link.crossOrigin = '';
    link.integrity = integrity;
    link.href = url;
    link.onerror = () => {
      asked.delete(url);
      link.remove();
    };
    doc.head.append(link);
  }
}

/** Why a file the build did not pin is never fetched: whatever serves it, its bytes could be anybody's. */
export const UNPINNED_TEXT = 'the build pinned no such file, so the page does not fetch it';

/**
 * A file of the page, asked for only while its host is proven, and taken only with the bytes its build pinned
 * for it; a file without a pin is never asked for.
 */
export async function pinnedBytes(url: string): Promise<ArrayBuffer> {
  const href = new URL(url, document.baseURI).href;
  const integrity = pinnedFiles().get(href);
  if (!integrity) throw new Error(`${url}: ${UNPINNED_TEXT}`);
  if (!(await hostProven())) throw new Error(`${url}: ${HOST_STOPPED_TEXT}`);
  const res = await fetch(href, { integrity });
  if (!res.ok) throw new Error(`${url}: ${res.status}`);
  return res.arrayBuffer();
}
