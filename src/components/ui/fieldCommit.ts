// What a text field holds goes into the document before a file key acts on it: as Enter would in a field whose
// value only Enter takes (leaving it drops what was typed), as leaving it would in the others.

/** Marks a field whose typed value only Enter takes. */
export const ENTER_COMMITS = { 'data-enter-commits': '' } as const;

/** Commits the field's value as Enter or Tab would, and leaves the field. */
export function commitTextField(field: HTMLElement): void {
  if (field.hasAttribute('data-enter-commits'))
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
  if (field.isConnected) field.blur();
}
