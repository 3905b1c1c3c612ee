// Applying presets: the fixed order of the three levels' action lists and the preset's own
// sections, the section grammar that dispatches every header, and the engine state shared by them.
#pragma once

#include "config/Records.h"

#include <cstdint>
#include <string_view>
#include <vector>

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

// Steps that failed since the process started: a preset file missing or unreadable, an INI file
// not read or not written, a program not started. Each logged a line with its reason.
extern std::int32_t FailedSteps;
// Logs `line` as a failed step and counts it.
void LogFailedStep(const String& line);
// The log text that names why a file operation failed.
const String& FileErrorText(platform::FileError error);

// Runs the action lists of program, category and preset and the preset's own sections. Returns
// whether every step succeeded; the last line says which.
bool ApplyPreset(std::shared_ptr<TPresetInfo> preset);
// Applies a preset file on its own, under empty category and program records; a missing file is a
// failed step. Returns whether every step succeeded.
bool ApplyPresetFile(const String& path);
// Applies the preset `relative` ("Category\\Name.znv") of the presets folder of `main` with its
// category's and the program's actions, as /a does; a missing file is a failed step. Returns
// whether every step succeeded.
bool ApplyPresetOfFolder(const String& relative, std::shared_ptr<TMainInfo> main);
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

// ---- The grammar's rules, shared by the functions that run presets and the preset checker ----

// Which sections of a document are reserved: the first of each reserved name, in the order
// RemoveReservedSections deletes them (a name not present is left out).
std::vector<std::int32_t> ReservedSectionIndices(const TXIniFile& document);
// Whether an own section of this name runs: not when the name is empty or the header was written
// ";[...]" (a commented-out section).
bool RunsAsOwnSection(const String& name);
// Whether a line of an own section reaches the handler: lines starting with ";" do not.
bool RunsAsBodyLine(std::u16string_view line);

// The fields of a header "type|target|argument", each the text up to the next "|" (a missing field
// is empty, text after the third is ignored, nothing is trimmed).
struct THeaderFields {
    String type, target, argument;
    bool hasArgument = false; // the header goes on after the target field
};
THeaderFields SplitHeader(const String& header);

// What RunSection does with a header, by its type field, read character by character.
enum class TSectionType : std::uint8_t {
    Comment,          // starts with ";": skipped without being logged
    NoType,           // the type field is empty
    Wait,             // "#wait"
    Stop,             // "#stop"
    Include,          // "#include"
    UnknownDirective, // any other type starting with "#"
    IniRedirected,    // "I" + a, c, d, m, r or x: the redirection keys, then run as "i" + that letter
    IniInert,         // "I" + any other letter or none: nothing after the target is settled
    IniMerge,         // "im"
    IniUnknown,       // "i" + any other letter or none
    Program,          // starts with "p": see ProgramTypeOf
    Unknown,          // any other first character
};
TSectionType SectionTypeOf(const String& type);

// What a program type ("p...") does, by its second and third letters.
enum class TProgramAction : std::uint8_t {
    NoType,        // fewer than three characters
    Start,         // "pee"
    Close,         // "peq"
    Restart,       // "per"
    Terminate,     // "pet"
    UnknownAction, // "pe" + any other letter
    Shell,         // "ps" + a verb letter
    ShellNoVerb,   // "ps" + any other letter: not implemented, then the shell's default verb
    OtherStart,    // another second letter, third "e": not implemented, then started as written
    OtherInert,    // another second letter, third "q", "r" or "t": not implemented, nothing more
    OtherUnknown,  // another second letter, any other third: not implemented, twice
};
struct TProgramType {
    TProgramAction action = TProgramAction::NoType;
    const char16_t* verb = nullptr; // for Shell: the verb given to the shell ("" the default one)
};
TProgramType ProgramTypeOf(const String& type);

// The target rule of the INI types: the target field resolved against the default directory, or
// the default file unchanged; false when both are empty (there is no file).
bool IniTargetOf(const String& field, const String& defaultDirectory, const String& defaultFile,
                 String& file);
// The file and parameters of a program type: the target field with its environment references
// expanded (and the parameters too, when the header has them), or the default file without
// parameters; for "pe" types a relative file is taken against the default directory. False when
// the target field and the default file are both empty.
bool ProgramTargetOf(const String& type, const THeaderFields& fields, const String& defaultDirectory,
                     const String& defaultFile, String& target, String& parameters);
// The file an #include names: its target resolved against the folder of the preset file.
String IncludePathOf(const String& target, const String& presetPath);
// The form in which an #include chain compares files: the same file however its letters are cased.
String IncludeKeyOf(const String& path);
// The file an "I" section writes after following `file`'s redirection keys for `section`
// (RedirectSection, then AlternateUserIni); `file` itself when there is none to follow. It may be
// relative or empty, to be settled by the target rule again.
String RedirectedIniFile(const String& file, const String& section);

// A body line of an "im" section that names its section: leading blanks removed, the key before
// the first "=" and the value after it (empty without "="). False for a line that is skipped: empty
// or starting with ";".
bool ReadMergeLine(std::u16string_view line, String& key, String& value);
// A body line of an "im" section without a section name: "Section]key=value". False when the key is
// empty (no "]" before the "=", or nothing between them).
bool ReadSectionlessMergeLine(std::u16string_view line, String& section, String& key, String& value);

// What an apply does beyond writing INI files, told to whoever records it: the journal of the
// apply, or a dry run that prints it.
class IActionRecorder {
public:
    virtual ~IActionRecorder() = default;
    // A running program was closed (or ended by force).
    virtual void ProgramClosed(const String& program) = 0;
    // A program was started with `parameters`.
    virtual void ProgramStarted(const String& program, const String& parameters) = 0;
    // A file was handed to the shell (`verb` null: its default verb).
    virtual void FileOpened(const String* verb, const String& file, const String& parameters) = 0;
};
// Installs `recorder` (not owned); null: nothing records.
void SetActionRecorder(IActionRecorder* recorder);
IActionRecorder* ActionRecorder();

// Starts `program` with `parameters`; a failure is a failed step. Returns whether it started.
bool StartProgram(const String& program, const String& parameters);
// Closes `program` when it runs (CloseProcess); returns whether it was running.
bool CloseRunningProgram(const String& program);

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
