// Start-up of zanvo.exe: the application window, the main window, the command-line step, the
// controls, the set-up from the configuration, and the message loop. Windows only.
#pragma once

#include "platform/Platform.h"

namespace zanvo {

// Runs the program with its arguments (argument 0 excluded); answers the process exit code.
int RunApplication(const StringList& arguments);

// The arguments the program was started with; a reload looks at them again.
const StringList& StartArguments();

} // namespace zanvo
