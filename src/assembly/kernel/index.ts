// The assembly kernel bridge: the request built from the open assembly and the operations that send it.
export * from './request';
export * from './bridge';
