// Build settings from shared/build.json, fixed at compile time (esbuild and vitest `define`).
declare const __QOR_BUILD__: {
  apiKeyPrefix: string;
  consoleOrigin: string;
  nodeDownloadUrl: string;
  updateEndpoint: string;
  updatePublicKey: string;
  productName: string;
  version: string;
  bundleId: string;
};

export const apiKeyPrefix = __QOR_BUILD__.apiKeyPrefix;
export const consoleOrigin = __QOR_BUILD__.consoleOrigin;
export const nodeDownloadUrl = __QOR_BUILD__.nodeDownloadUrl;
export const updateEndpoint = __QOR_BUILD__.updateEndpoint;
export const updatePublicKey = __QOR_BUILD__.updatePublicKey;
export const productName = __QOR_BUILD__.productName;
export const version = __QOR_BUILD__.version;
export const bundleId = __QOR_BUILD__.bundleId;

/** The gateway console's pages, opened in the browser. */
export const consolePages = {
  console: `${consoleOrigin}/console`,
  wallet: `${consoleOrigin}/console/wallet`,
  usage: `${consoleOrigin}/console/usage`,
  keys: `${consoleOrigin}/console/keys`,
} as const;
