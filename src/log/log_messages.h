// Console messages of the log model ("Creating index..."). The log model knows
// nothing of the screen: the application decides where its messages go.
#pragma once

#include <string_view>

namespace kdw {

using MessageSink = void (*)(std::string_view text);

// Standard output until the application installs its own sink.
void setLogMessageSink(MessageSink sink);
void logMessage(std::string_view text);

}  // namespace kdw
