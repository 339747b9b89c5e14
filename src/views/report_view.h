// The plain painter shared by the report and the pages, and the session report:
// one session's data and file lists, with efficiency bars, written with colour
// escapes into a work file and shown in the viewer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "log/session_table.h"
#include "views/log_view.h"

namespace kdw {

inline constexpr char kReportFileName[] = "shortorx.log";

class ReportView : public LogView {
 public:
  using LogView::LogView;
  // Each row the stream's next line, as it stands, in the base colour.
  void paint() override;
  // Writes, shows and deletes the report of the session at `index`.
  virtual void showSession(std::uint16_t index);
};

// The report's bytes, read from the session's lines in the log stream.
void writeSessionReport(std::FILE* out, const SessionRecord& record);

}  // namespace kdw
