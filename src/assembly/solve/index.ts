// The joint solver: pure computation on the assembly's records.
export * from './matrix';
export * from './lm';
export * from './solve';
