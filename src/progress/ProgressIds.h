// Fixed control IDs of the progress window. The UI test driver finds its controls in a running
// zanvo.exe by these numbers (ui/ControlIds.h gathers them with the main window's), so they never
// change meaning.
#pragma once

namespace zanvo::ids {

constexpr int kProgressBar = 201;
constexpr int kProgressLog = 202;

} // namespace zanvo::ids
