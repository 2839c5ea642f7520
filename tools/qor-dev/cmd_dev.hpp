#pragma once
#include "run.hpp"

namespace qor::dev::cmd {

// `qor dev …`: the stand-in's own controls (reset, scenarios, fault switches). The program
// never runs these; tests and people do.
Result<json> dev(Run& run);

}  // namespace qor::dev::cmd
