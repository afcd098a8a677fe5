// Assembly drawings: views of all placed parts, a parts list and balloons on the drawing's sheets.
export * from './sheetItems';
export * from './hooks';
export * from './tab';
