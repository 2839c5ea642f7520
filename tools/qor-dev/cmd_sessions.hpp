/*
 * Declares three command entry points, each taking a Run and returning JSON or an error.
 */
#pragma once
#include "run.hpp"

namespace qor::dev::cmd {

Result<json> open(Run& run);
Result<json> sessions(Run& run);
Result<json> delete_sessions(Run& run);

}  // namespace qor::dev::cmd
