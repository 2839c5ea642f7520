// The account: balance, banner, settings line, sign-in and sign-out.
export * from './balance';
export * from './banner';
export * from './line';
export * from './signIn';
export * from './signOut';
