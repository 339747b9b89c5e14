// The session report: one session's data and file lists, with efficiency bars,
// written with colour escapes into a work file and shown in the plain pager.
#pragma once

#include <cstddef>
#include <cstdio>

#include "log/log_model.h"
#include "log/session_table.h"
#include "views/pager.h"

namespace kdw {

inline constexpr char kReportFileName[] = "shortorx.log";

class ReportView : public Pager {
 public:
  using Pager::Pager;
  // Writes, shows and deletes the report of the session at `index` of the model's table.
  void showSession(const LogModel& log, std::size_t index);
};

// The report's bytes, read from the session's lines in the log.
void writeSessionReport(std::FILE* out, const LogStream& log, const SessionRecord& record);

}  // namespace kdw
