/*
 * Builds the texts of --help and --version as strings and leaves the printing to the caller.
 * helpText joins fixed blocks for usage, files and exit statuses with two key lists, which
 * appendKeys lays out from the tables behind key_table.h. A key changed in those tables therefore
 * changes here too, while the fixed blocks are edited by hand. The build has to define
 * KDW_VERSION, or compilation stops.
 */
#include "app/help_text.h"

#include <span>

#include "app/key_table.h"

#ifndef KDW_VERSION
#error "the build gives KDW_VERSION"
#endif

namespace kdw {
namespace {

// Written by hand, apart from kOptions and readCommandLine in command_line.cpp, so a new option
// needs an entry in both places. The descriptions start at column 19, counted from 0, to line up
// with the key lists further down.
constexpr char kUsage[] =
    "Usage: kdw2 [-h | --help] [-V | --version] [-f | --follow] [--no-cache] [--]\n"
    "            [<log file>...]\n"
    "       kdw2 --stats [--csv | --html] [--days N] [--no-cache] [--]\n"
    "            [<log file>...]\n"
    "\n"
    "A full-screen viewer for the log of the Orvex mailer: one day's sessions at a\n"
    "time, the details of the session under the bar, the raw log in colour, and\n"
    "the report of one call. Without <log file> the name comes from LogFileName\n"
    "in kdw.cfg.\n"
    "\n"
    "Several log files are shown as one log, in the order of their first dates,\n"
    "whatever the order of naming: the log and its rotated parts, each plain or\n"
    "compressed with gzip, xz, zstd or bzip2 (known by its first bytes, not its\n"
    "name), as kdw2 /var/log/orvex/orvex.log* names them. An archive or several\n"
    "files are only read, never purged; their index is kept as a plain log's is.\n"
    "Follow mode and F9 read on in the newest file. A damaged archive shows what\n"
    "could be read, with one line on standard error: kdw2: <file>: <reason>.\n"
    "\n"
    "  -h, --help       print this help and end\n"
    "  -V, --version    print the version and end\n"
    "  -f, --follow     start in follow mode (the key F): new calls appear at once\n"
    "  --stats          print the call statistics in UTF-8 and end, with no\n"
    "                   terminal: the last day, the last 7 and 30 days, the log,\n"
    "                   a line a day and the remote systems; never purges\n"
    "  --csv            with --stats: one CSV row a day, oldest first\n"
    "  --html           with --stats: one HTML page with charts to publish (no\n"
    "                   script, nothing fetched); from cron, write it beside its\n"
    "                   place and move it there, so that no half page is served:\n"
    "                   kdw2 --stats --html LOG >/www/calls.new &&\n"
    "                   mv /www/calls.new /www/calls.html\n"
    "  --days N         with --stats: only the log's last N days\n"
    "  --no-cache       neither read nor write the kept index (also KDW2_CACHE=off)\n"
    "  --               end the options: the arguments after it are log files\n";

// kdw.cfg counts as a file of the current directory because the default name in readConfiguration
// has no directory part.
constexpr char kFiles[] =
    "Files, in the current directory:\n"
    "  kdw.cfg          read at start-up: colours, log words, LogFileName, Purge\n"
    "  read.me          the help page of F1, only read\n"
    "  shortorx.log     a call's report while it is shown, then removed\n"
    "  logr.txt         the analyzer page, written by F4 and left on disk\n"
    "  plog.tmp         the old log while a purge rewrites it, then removed\n"
    "  plog.new         the new log while a purge writes it\n"
    "  plog.jnl         the purge's journal; a purge cut short is finished or\n"
    "                   undone from it at the next start-up\n"
    "And $XDG_CACHE_HOME/kdw2 (else ~/.cache/kdw2): the kept index of each log\n"
    "read, with the call totals of its days once counted, so that the next start,\n"
    "F2 and --stats read only what the mailer appended since, and the access\n"
    "points of a compressed log, so that it is not unpacked again. The log is only\n"
    "read, unless Purge in kdw.cfg is due for a plain log named alone: then its\n"
    "oldest days are cut off. Where the directory cannot take\n"
    "shortorx.log or logr.txt, the page is written to a private file in $TMPDIR\n"
    "instead.\n";

// The statuses are decided elsewhere: in main_screen.cpp, keyLoop returns 0 for Esc and 1 when F9
// finds no day, and runMainScreen returns 1 when the full screen cannot be entered. A change there
// has to be repeated here.
constexpr char kExitStatus[] =
    "Exit status:\n"
    "  0  left with Esc, or after --help, --version or --stats\n"
    "  1  an unknown key in kdw.cfg, no log name, a log file that cannot be opened,\n"
    "     a log that holds no day, no terminal, F9 finding the log empty, or a\n"
    "     wrong --days, --csv or --html\n"
    "  2  an unknown option (kdw2 -- -x opens a log named -x)\n"
    "  A signal ends kdw2 with that signal's status, the terminal given back.\n";

// Where the action starts on a line of the key lists, as on the option lines.
constexpr std::size_t kActionColumn = 19;

// Appends to out and keeps what it holds. The heading brings its own line end, and both strings of
// a KeyHelp must be non-null, since they are joined as C strings.
void appendKeys(std::string& out, const char* heading, std::span<const KeyHelp> keys) {
  out += heading;
  for (const KeyHelp& key : keys) {
    std::string line = std::string("  ") + key.keys + "  ";
    // Only a shorter line is resized, because resize would cut a longer one. "  Esc  " has 7
    // characters and gets 12 blanks; keys of more than 15 characters keep their two blanks and
    // push the action to the right.
    if (line.size() < kActionColumn) line.resize(kActionColumn, ' ');
    out += line + key.action + "\n";
  }
}

}  // namespace

// Each block ends its own last line, so the single "\n" added between two blocks shows as an empty
// line.
std::string helpText() {
  std::string out = kUsage;
  out += "\n";
  appendKeys(out, "Keys of the main screen:\n", mainScreenKeys());
  out += "\n";
  appendKeys(out, "Keys of a viewer (raw log, report, help, analyzer and statistics pages):\n",
             viewerKeys());
  out += "\n";
  out += kFiles;
  out += "\n";
  out += kExitStatus;
  return out;
}

// The std::string comes first because + cannot join two character arrays. KDW_VERSION has to
// expand to a quoted string; a bare number would not compile here.
std::string versionText() { return std::string("kdw2 ") + KDW_VERSION + "\n"; }

}  // namespace kdw
