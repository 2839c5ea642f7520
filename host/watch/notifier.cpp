/*
 * Maps each Kind to a fixed text; the return after the switch covers a value outside the
 * enumerators, which reads as "other".
 */
#include "notifier.hpp"

namespace qor::watch {

std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::any: return "any";
    case Kind::access: return "access";
    case Kind::create: return "create";
    case Kind::modify: return "modify";
    case Kind::remove: return "remove";
    case Kind::other: return "other";
    case Kind::root_lost: return "root_lost";
    case Kind::root_back: return "root_back";
  }
  return "other";
}

}  // namespace qor::watch
