#pragma once
#include "run.hpp"

namespace qor::dev::cmd {

// Streaming runs: progress envelopes first, then the answer.
Result<json> install(Run& run);
Result<json> prepare(Run& run);
Result<json> uninstall(Run& run);

}  // namespace qor::dev::cmd
