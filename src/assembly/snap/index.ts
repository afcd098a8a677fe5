// Joint-origin snapping on display meshes.
export * from './topology';
export * from './snap';
export * from './pick';
