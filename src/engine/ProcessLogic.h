// Finding a running program by the full path of its executable, and closing or ending it, written
// once over the platform's process layer (platform::ProcessApi()).
#pragma once

#include "platform/Platform.h"

namespace zanvo {

// The first running process whose executable has `targetPath` (compared in the ANSI code page with
// ASCII letters folded), or platform::kNoProcess.
platform::ProcessId FindProcessByPath(const String& targetPath);

// A device-form path (\Device\HarddiskVolume2\Apps\x.exe) with a drive letter or in UNC form;
// false when no drive stands for its device.
bool DevicePathToDosPath(const String& devicePath, String& dosPath);

// Asks every top-level window of the process to close, each with the time-out `CloseProcessWait`.
void CloseProcessWindows(platform::ProcessId process);

// Closes the process's windows, waits up to `CloseProcessWait` for it to end, logs when it did not
// and ends it by force when `TerminateAfterWait` is set. The two settings come from the
// process-wide program configuration (MainInfo).
void CloseProcess(platform::ProcessId process);

// Ends the process at once with exit code 0.
void TerminateProcessById(platform::ProcessId process);

} // namespace zanvo
