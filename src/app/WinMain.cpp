// Entry of zanvo.exe. Until the main window exists it tells what it is and how it is used.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    MessageBoxW(nullptr,
                L"Zanvo applies presets to the INI configuration of other programs.\n\n"
                L"Usage: zanvo [/v] (/c | /a | /A | PACKAGE.znv ...)",
                L"Zanvo", MB_OK | MB_ICONINFORMATION);
    return 2;
}
