// Entry of zanvo.exe: the arguments, then the start-up of ui/MainUnit.
#include "ui/MainUnit.h"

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
    return zanvo::RunApplication(arguments);
}
