// Entry of the host build (zanvo-host): the command-line modes on the POSIX backend. The window
// needs the Windows build.
#include "foundation/TextEncoding.h"
#include "ui/CommandLine.h"

#include <cstdio>
#include <cstring>
#include <malloc.h>

int main(int argc, char** argv) {
    // A document holds one small block per line; without fast bins, releasing a large one costs a
    // plain free per line instead of a consolidation pass over them all.
    mallopt(M_MXFAST, 0);
    // Large blocks (a file's bytes and text, the parts of a file being written) are taken from the
    // heap and freed memory is kept: a run that loads and writes several large files, with helper
    // threads freeing some of them, does not give pages back only to fault them in again.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    zanvo::StringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(zanvo::Utf8ToWide(argv[i], std::strlen(argv[i])));
    if (zanvo::ProcessCommandLine(arguments) == zanvo::TCommandLineOutcome::Exit) return 0;
    std::fputs("Zanvo applies presets to the INI configuration of other programs.\n"
               "Usage: zanvo-host [/v] (/a PRESET... | /A FILE... | FILE.znv...)\n"
               "The window needs the Windows build (zanvo.exe).\n",
               stderr);
    return 2;
}
