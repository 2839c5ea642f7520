/*
 * Declares four command handlers that take a Run and return json or a failure.
 */
#pragma once
#include "run.hpp"

namespace qor::dev::cmd {

Result<json> doctor(Run& run);
Result<json> models(Run& run);
Result<json> speedtest(Run& run);
Result<json> versions(Run& run);

}  // namespace qor::dev::cmd
