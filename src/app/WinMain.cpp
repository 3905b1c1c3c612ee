// Entry of zanvo.exe: the command-line step, then the window.
#include "foundation/TextEncoding.h"
#include "ui/CommandLine.h"

#include <windows.h>

#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // An empty message posted to our own queue and peeked at tells the system that the program
    // has started taking input, so the starting cursor goes away at once.
    MSG message;
    PostMessageW(nullptr, 0, 0, 0);
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);

    zanvo::StringList arguments;
    int count = 0;
    if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            arguments.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
        LocalFree(argv);
    }
    if (zanvo::ProcessCommandLine(arguments) == zanvo::TCommandLineOutcome::Exit) return 0;
    MessageBoxW(nullptr,
                L"Zanvo applies presets to the INI configuration of other programs.\n\n"
                L"Usage: zanvo [/v] (/a PRESET... | /A FILE... | FILE.znv...)",
                L"Zanvo", MB_OK | MB_ICONINFORMATION);
    return 2;
}
