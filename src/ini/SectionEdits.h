// Lookups and edits on one section of a document, by the same rules whatever form the section is
// kept in: a key is found at its first key line (or, failing that, at a line that is the key as a
// whole), a value is written there or appended as key=value. Internal to the INI engine.
#pragma once

#include "ini/Store.h"

namespace zanvo::ini {

// The line a lookup of `key` reads in section `index`: its first key line (`keyLine` set), else a
// line that is the key as a whole, line 0 included; -1 for none.
int LocateKey(Store& store, int index, const String& key, bool caseSensitive, bool& keyLine);
TKeyStatus ReadValue(Store& store, int index, const String& key, bool caseSensitive, String& value,
                     bool& hasEquals);
// Replaces the first key line of `key` with key=value; else a line after line 0 that is the key as
// a whole; else appends key=value.
void WriteValue(Store& store, int index, const String& key, const String& value, bool caseSensitive);
// Removes the line a lookup of `key` reads, unless that is line 0.
void DeleteKey(Store& store, int index, const String& key, bool caseSensitive);
// The section's lines as strings, the section left as it is kept.
void CopyLines(Store& store, int index, StringList& lines);

} // namespace zanvo::ini
