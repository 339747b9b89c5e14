/*
 * Sends each message through one process-wide function pointer, never null because a null sink
 * brings back the stdout writer.
 */
#include "log/log_messages.h"

#include <cstdio>

namespace kdw {
namespace {

void writeToStdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

MessageSink gSink = writeToStdout;

}  // namespace

void setLogMessageSink(MessageSink sink) { gSink = sink ? sink : writeToStdout; }

void logMessage(std::string_view text) { gSink(text); }

}  // namespace kdw
