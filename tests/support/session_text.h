// What the loader and the statistics give, as text: a test compares two of them as strings, and
// a failure shows the fields that differ.
#pragma once

#include <string>
#include <vector>

#include "log/call_stats.h"
#include "log/session_fields.h"
#include "log/session_table.h"

namespace kdw::test {

// A record's offsets, kind and every text field, as one line.
std::string fieldsText(const SessionFields& f);
std::string recordText(const SessionRecord& r);
// Every figure of the totals.
std::string totalsText(const CallTotals& t);
// Each remote system a line.
std::string remotesText(const std::vector<RemoteTotals>& remotes);

}  // namespace kdw::test
