/*
 * Entry points that save or remove the account's sign-in key.
 */
#pragma once
#include "run.hpp"

namespace qor::dev::cmd {

Result<json> login(Run& run);
Result<json> logout(Run& run);

}  // namespace qor::dev::cmd
