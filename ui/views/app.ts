// The application a window's views are given: the core store and actions plus the agent operations.
import type { App } from '../model/overview/app';
import type { AgentActions } from '../model/operations/appActions';

export type ViewApp = App<AgentActions>;
