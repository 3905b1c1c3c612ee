// Entry of the host build (zanvo-host). The window needs the Windows build; the command-line
// modes come with the preset engine.
#include <cstdio>

int main(int argc, char** argv) {
    (void)argv;
    std::fputs("Zanvo applies presets to the INI configuration of other programs.\n"
               "Usage: zanvo [/v] (/c | /a | /A | PACKAGE.znv ...)\n"
               "The window needs the Windows build (zanvo.exe).\n",
               argc > 1 ? stdout : stderr);
    return 2;
}
