// LogLine and the process-wide sink.
#include "progress/Log.h"

namespace zanvo {

// A line is dropped, not queued, unless this flag is set and a sink is registered when LogLine
// runs.
bool LoggingActive = false;

namespace {
ILogSink* logSink = nullptr;
}

void SetLogSink(ILogSink* sink) {
    logSink = sink;
}

ILogSink* CurrentLogSink() {
    return logSink;
}

void LogLine(std::int32_t step, const String& text) {
    if (!LoggingActive || !logSink) return;
    logSink->WriteLogLine(step, text);
}

} // namespace zanvo
