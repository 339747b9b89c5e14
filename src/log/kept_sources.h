// The kept index of a log that is no one plain file: an archive, or several files shown as one
// history. Beside the index (named from every file's device and inode, oldest first) each
// archive keeps its access points in a file of its own, named from its device and inode, so that
// a start enters it where a day begins without a first pass. Archives are never appended to:
// one whose identity or first and last bytes on disk changed is another archive. Of a history,
// every file but the newest must be unchanged and the newest may only have grown, as the one
// plain log's kept index asks (index_cache.h); then a start reads only what it gained. Anything
// else leaves the full pass to do the work, without a word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "log/compressed_source.h"
#include "log/log_model.h"

namespace kdw {

// Puts into `log.days` the index kept in `folder` for the open archive or history, with each
// archive's points adopted, when every file is still what it was: true then. An archive needs
// no pass after it; a history's refresh reads what its newest file gained.
bool loadKeptSources(LogModel& log, const std::string& folder);

// A start's index from the kept one (of any log: loadKeptIndex), brought up to date with the
// pass's two messages: a plain log or a history reads what its newest file gained; an archive,
// never appended to, nothing. False, nothing read, when there is none to trust.
bool indexFromKept(LogModel& log, const std::string& folder);

// Keeps the index of the open archive or history and each archive's points in `folder`, after
// a pass that read the log to its end. Does nothing when it cannot.
void keepSources(const LogModel& log, const std::string& folder);

// One file of a kept history, as the pass found it.
struct KeptPart {
  FileIdentity file;  // of the newest plain file: the size the pass read; its time of last
                      // write, or 0 when it had grown meanwhile
  bool compressed = false;
  FileOffset start = 0;  // where it begins in the log
  std::string head;      // a plain file's first bytes; an archive is known by its points
};

struct KeptSources {
  std::vector<KeptPart> parts;  // oldest first
  std::string index;            // the index's own kept bytes (keptIndexBytes)
};

// The bytes of a kept file, and back, for a test or the fuzz target; reading takes only whole
// files of this version whose fields hold together.
std::string keptPointsBytes(const KeptPoints& points);
bool readKeptPoints(std::string_view bytes, KeptPoints& points);
std::string keptSourcesBytes(const KeptSources& sources);
bool readKeptSources(std::string_view bytes, KeptSources& sources);

// The names of the kept files, in the folder: of an archive's points, and of the index of the
// files with these identities, oldest first.
std::string keptPointsName(const FileIdentity& archive);
std::string keptSourcesName(const std::vector<FileIdentity>& files);

}  // namespace kdw
