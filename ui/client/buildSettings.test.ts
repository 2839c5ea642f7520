import build from '../../shared/build.json';
import * as settings from './buildSettings';

it('carries the shared build settings into the page unchanged', () => {
  expect(settings.apiKeyPrefix).toBe(build.apiKeyPrefix);
  expect(settings.consoleOrigin).toBe(build.consoleOrigin);
  expect(settings.nodeDownloadUrl).toBe(build.nodeDownloadUrl);
  expect(settings.updateEndpoint).toBe(build.updateEndpoint);
});
