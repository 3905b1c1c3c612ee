// Entry of the host build (zanvo-host): the command-line modes on the POSIX backend. The window
// needs the Windows build.
#include "foundation/TextEncoding.h"
#include "platform/posix/HeapSettings.h"
#include "ui/CommandLine.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    zanvo::platform::UseHeapSettingsForLargeDocuments();
    zanvo::StringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(zanvo::Utf8ToWide(argv[i], std::strlen(argv[i])));
    if (zanvo::ProcessCommandLine(arguments) == zanvo::TCommandLineOutcome::Exit) return zanvo::CommandLineExitCode;
    std::fputs("Zanvo applies presets to the INI configuration of other programs.\n"
               "Usage: zanvo-host [/v] (/a PRESET... | /A FILE... | FILE.znv...) | /check FILE.znv...\n"
               "The window needs the Windows build (zanvo.exe).\n",
               stderr);
    return 2;
}
