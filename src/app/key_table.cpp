/*
 * Keeps the wording of the key help in two constant tables and hands them out as spans, which
 * helpText prints row by row in the order written here. The rows are text only and hold no key
 * codes, so editing one changes what the user is told and not what a key does.
 */
#include "app/key_table.h"

namespace kdw {
namespace {

// These rows describe what keyLoop, cursorBlockKey and functionKey in main_screen.cpp do, and have
// to be changed with them.
constexpr KeyHelp kMainScreen[] = {
    {"Up, Down", "move the bar by one session"},
    {"PgUp, PgDn", "move the bar by a page"},
    {"Left, Right", "the day before, the day after (never past the start day)"},
    {"0 to 9", "only the sessions of modem line 1 to 9; 0 lists all lines"},
    {"Enter", "the report of an incoming or outgoing call; else the raw log"},
    {"F1", "the help page, read.me"},
    {"F2", "the call statistics: the day, the last 7 and 30 days, the log"},
    {"F3", "the raw log at the session under the bar"},
    {"F4", "the analyzer page, a one-line notice"},
    {"F9", "index the log again, with what the mailer added since"},
    {"F", "follow mode on or off: new calls appear as they are logged"},
    {"/, ?", "find a system back or forward: its address, name or mailer"},
    {"n, N", "that search on further back, or forward to the start day"},
    {"Esc", "leave kdw2"},
};

constexpr KeyHelp kViewer[] = {
    {"Home", "back to where the viewer opened, unscrolled"},
    {"Up, Down", "one line back, one line on"},
    {"PgUp, PgDn", "40 lines back, 20 lines on"},
    {"Left, Right", "scroll sideways by one column"},
    {"Ctrl+PgUp", "the start of the text"},
    {"Ctrl+PgDn", "the end of the text"},
    {"/, ?", "search forward or back; an empty text repeats the last one"},
    {"n, N", "the next match in the same direction, or in the other"},
    {"Enter, Esc", "close the viewer"},
};

}  // namespace

// The span takes its length from the array, so a new row needs no count changed, and it stays
// valid because the array lives as long as the program.
std::span<const KeyHelp> mainScreenKeys() { return kMainScreen; }
std::span<const KeyHelp> viewerKeys() { return kViewer; }

}  // namespace kdw
