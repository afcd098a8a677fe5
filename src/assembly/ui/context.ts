// The assembly operations the views run, handed down so that tests can record them instead.
import { createContext, useContext } from 'react';
import type { AsmActions } from './actions';
import { asmActions } from './bind';

export const ActionsContext = createContext<AsmActions>(asmActions);

export const useActions = (): AsmActions => useContext(ActionsContext);
