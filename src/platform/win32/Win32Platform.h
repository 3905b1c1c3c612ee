// What the Windows backend offers beyond platform/Platform.h: a switch for the unit tests.
#pragma once

namespace zanvo::platform {

// Under Wine, ReplaceFileContent puts a file in place with MoveFileExW, because Wine's ReplaceFileW
// is neither atomic nor keeps anything. Tests switch ReplaceFileW on to run the path Windows takes.
void UseReplaceFileUnderWine(bool enable);

} // namespace zanvo::platform
