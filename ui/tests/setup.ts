// Shared set-up for the unit suites: every test starts with empty local storage.
beforeEach(() => {
  localStorage.clear();
});
