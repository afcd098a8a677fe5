// Number text for sketch labels and dialogs: the document's three-decimal millimetre form.
export { fmtMm as fmt } from '../model/units';
