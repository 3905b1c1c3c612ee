// Display-text escapes and the path rules shared by every configuration level: absolute or
// relative, environment references, and resolving a relative path against the level's folders.
#pragma once

#include "platform/Platform.h"

namespace zanvo {

// Expands the escapes of a text shown to the user: a doubled backslash stands for one backslash,
// backslash n for CR LF, backslash t for a tab; every other backslash stays.
String UnescapeStr(const String& text);

// True for a UNC path (two leading backslashes) and for a drive-rooted path ("C:\...").
bool IsAbsolutePath(const String& path);

// Replaces environment references (%NAME%) in place. Undefined references stay as written.
// Any length expands in full.
void ExpandEnvVars(String& text);

// Expands `path`, then makes a relative path absolute by prefixing the first non-empty of Dir3,
// Dir2 and Dir1 (no separator is inserted: folders end with a backslash). With all three empty
// the path stays relative.
void ResolvePath(const String& dir1, const String& dir2, const String& dir3, String& path);

// `folder` with a backslash at its end (added when missing; an empty text stays empty).
String WithTrailingBackslash(const String& folder);

// The folder part of a path, up to and including its last backslash ("" when there is none).
String FolderOf(const String& path);

// Whether two paths name the same file as the file system compares names: equal under the
// system's case mapping.
bool SameFileName(const String& a, const String& b);

// The text after the last backslash, slash or colon of a path.
String FileNameOf(const String& path);

} // namespace zanvo
