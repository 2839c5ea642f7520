// The sessions model: items, folder groups, the view of a load, and the rules of deleting.
export * from './items';
export * from './grouping';
export * from './deletion';
export { deleteOutcomes, type DeleteFailure, type DeleteReport } from '../operations/sessions';
export * from './reload';
