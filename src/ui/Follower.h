// The follower of Windows' light and dark mode as a Windows process (zanvo /follow), and what the
// Options tab needs to start it, stop it and have Windows start it at logon. Windows only; the
// decisions and applies live in follow/Follower.h.
#pragma once

namespace zanvo {

// Runs the follower: no window but a hidden one behind an icon in the notification area, until its
// menu's Exit, WM_CLOSE or the end of the session. A second follower of the same user ends at
// once (exit code 1) and the first one says so; 0 otherwise.
int RunFollower();

// Whether a follower runs (on this desktop).
bool FollowerRunning();
// Starts zanvo.exe /follow; false when it could not be started.
bool StartFollower();
// Asks the running follower to end.
void StopFollower();

// Whether the current user's Run key starts this zanvo.exe /follow at logon.
bool StartsWithWindows();
// Writes or removes that entry; true when the key says so afterwards.
bool SetStartWithWindows(bool start);

} // namespace zanvo
