// The overview of agents and everything that hangs off it, for both windows.
export * from './overview/answers';
export * from './overview/app';
export * from './overview/navigation';
export * from './overview/shown';
export * from './overview/startup';
