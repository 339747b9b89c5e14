// The session report: one session's data and file lists, with efficiency bars,
// written with colour escapes into a work file and shown in the plain pager.
#pragma once

#include <cstddef>
#include <cstdio>

#include "log/session_table.h"
#include "views/pager.h"

namespace kdw {

inline constexpr char kReportFileName[] = "shortorx.log";

class ReportView : public Pager {
 public:
  using Pager::Pager;
  // Writes, shows and deletes the report of the session at `index`.
  void showSession(std::size_t index);
};

// The report's bytes, read from the session's lines in the log stream.
void writeSessionReport(std::FILE* out, const SessionRecord& record);

}  // namespace kdw
