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
    const zanvo::TCommandLineOutcome outcome = zanvo::ProcessCommandLine(arguments);
    if (outcome.RunFollower) {
        // The follower watches Windows' registry and lives in the notification area.
        std::fputs("Following Windows' light and dark mode needs the Windows build (zanvo.exe /follow).\n",
                   stderr);
        return zanvo::kExitUsage;
    }
    if (!outcome.OpenWindow) return outcome.ExitCode;
    std::fputs("The window needs the Windows build (zanvo.exe); zanvo-host runs the command-line modes.\n\n",
               stderr);
    std::fputs(zanvo::UsageText("zanvo-host").c_str(), stderr);
    return zanvo::kExitUsage;
}
