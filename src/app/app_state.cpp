/*
 * Holds the one Settings object that all callers of settings() share, built on the first call.
 */
#include "app/app_state.h"

namespace kdw {

Settings& settings() {
  static Settings s;
  return s;
}

}  // namespace kdw
