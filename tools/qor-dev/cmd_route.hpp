/*
 * Declares the five route handlers; each takes a Run and returns json.
 */
#pragma once
#include "run.hpp"

namespace qor::dev::cmd {

Result<json> route_list(Run& run);
Result<json> route_add(Run& run);
Result<json> route_remove(Run& run);
Result<json> route_models(Run& run);
Result<json> route_default(Run& run);

}  // namespace qor::dev::cmd
