// The log model a benchmark reads through: one for the program, made on first use.
#pragma once

#include "log/log_model.h"

namespace kdw::bench {

inline LogModel& benchModel() {
  static LogModel model;
  return model;
}

}  // namespace kdw::bench
