#include "program_settings.hpp"

#include <cstdlib>

#include "build_config.hpp"
#ifdef QOR_UPDATE_TEST_PROGRAM
#include "update_test_program.hpp"
#endif

namespace qor::platform {

UpdateSettings built_update_settings() {
#ifdef QOR_UPDATE_TEST_PROGRAM
  UpdateSettings s{test_program::endpoint, test_program::public_key, test_program::version, {}};
  // Only the test programs take their release server's address (a loopback port) at run time.
  if (const char* e = std::getenv("QOR_TEST_UPDATE_ENDPOINT"); e && *e) s.endpoint = e;
  return s;
#else
  return {build::update_endpoint, build::update_public_key, build::version, {}};
#endif
}

}  // namespace qor::platform
