/*
 * Entry points for the agent commands; each validates run.args itself before using them.
 */
#pragma once
#include "run.hpp"

namespace qor::dev::cmd {

Result<json> overview(Run& run);
Result<json> connect(Run& run);
Result<json> disconnect(Run& run);
Result<json> preview(Run& run);
Result<json> config(Run& run);
Result<json> set(Run& run);

}  // namespace qor::dev::cmd
