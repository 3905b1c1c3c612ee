// The engine's one report: LogLine. Lines go to one process-wide sink, which the progress window
// registers, tests replace with a recorder and the command line may replace with standard output.
#pragma once

#include "platform/Platform.h"

#include <cstdint>

namespace zanvo {

class ILogSink {
public:
    virtual ~ILogSink() = default;
    // One line of the log and the percentage the progress advances by.
    virtual void WriteLogLine(std::int32_t step, const String& text) = 0;
};

// Set once logging has been started (by the first Apply from the window, or by the command line's
// verbose mode); never cleared. While it is false LogLine does nothing.
extern bool LoggingActive;

// Registers the sink that receives the lines (null: none). Does not own it.
void SetLogSink(ILogSink* sink);
ILogSink* CurrentLogSink();

// Appends `text` to the log and advances the progress by `step` percent.
void LogLine(std::int32_t step, const String& text);

} // namespace zanvo
