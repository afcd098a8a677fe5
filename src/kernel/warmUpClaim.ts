// The one warm-up of the kernel a host gives its pages.
import { invoke } from './api';

/** The core's answer to "shall this page warm the kernel?": yes for the first page of a host, no after. */
export function claimWarmUp(): Promise<boolean> {
  return invoke<boolean>('claim_warm_up', {});
}
