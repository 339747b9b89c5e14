/*
 * Each scope holds its own copy of the earlier key line, so nested scopes must end in reverse
 * order.
 */
#include "screen/key_line_scope.h"

#include "screen/console.h"

namespace kdw {

KeyLineScope::KeyLineScope(std::string_view keys) : previous_(console().keyLine()) {
  console().setKeyLine(keys);
}

KeyLineScope::~KeyLineScope() { console().setKeyLine(previous_); }

}  // namespace kdw
