// The assembly document: records, the .korasm file and linked parts.
export * from './records';
export * from './file';
export * from './linked';
