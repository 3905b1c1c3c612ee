// Applying presets: the fixed order of the three levels' action lists and the preset's own
// sections, the section grammar that dispatches every header, and the engine state shared by them.
#pragma once

#include "config/Records.h"

#include <cstdint>

namespace zanvo {

class TXIniFile;

// The preset being applied (also the one the window shows); kept after ApplyPreset returns.
extern std::shared_ptr<TPresetInfo> ActivePreset;
// The preset file's document while its own sections run; null outside that phase.
extern TXIniFile* ActiveDocument;
// Index in ActiveDocument of the own section being run.
extern std::int32_t ActiveSectionIndex;
// Progress added by every header line RunSection logs.
extern std::int32_t SectionStep;

// Set by the command-line modes, whose process ends as soon as they have applied: the documents
// the engine is done with are then left for the end of the process, which takes all their memory
// back at once, instead of being released block by block just before it.
extern bool KeepDocumentsUntilExit;
// Releases a document the engine is done with (written already, if it was to be), or keeps it
// until the process ends (see KeepDocumentsUntilExit).
void ReleaseDocument(std::unique_ptr<TXIniFile> document);

// Reserved section names: never run as own sections.
extern const char16_t* const kReservedSections[4];

// Runs the action lists of program, category and preset and the preset's own sections.
void ApplyPreset(std::shared_ptr<TPresetInfo> preset);
// Applies a preset file on its own, under empty category and program records.
void ApplyPresetFile(const String& path);
// Runs each line of an action list as a header with an empty body.
void RunActionList(const StringList& actions, const String& defaultDirectory, const String& defaultFile);
// Loads the preset file and runs its own sections.
void RunOwnSections(const String& path, const String& defaultDirectory, const String& defaultFile);
// Deletes the first section of each reserved name.
void RemoveReservedSections(TXIniFile& document);
// Splices the sections of an INI file after the running own section (the #include directive).
void IncludeSections(const String& path);

// Logs a header and runs it by its type.
void RunSection(const String& header, const StringList& body, const String& defaultDirectory,
                const String& defaultFile);

// Handlers of the type families, reached through RunSection.
void RunRedirectedIniSection(char16_t letter, const String& file, const String& section,
                             const StringList& body, const String& defaultDirectory,
                             const String& defaultFile);
void RunIniMergeSection(const String& file, const String& section, const StringList& body);
// Writes the file that the last "im" sections merged into, if it is still held.
void FlushPendingMerge();
void RunProgramSection(const String& type, const String& target, bool hasArgument, const String& argument,
                       const String& defaultDirectory, const String& defaultFile);

} // namespace zanvo
