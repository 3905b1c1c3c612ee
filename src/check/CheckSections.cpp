// The preset checker's sections: each own section and action line is read by the section grammar
// that runs it (SplitHeader, SectionTypeOf, ProgramTypeOf, the target rules), and what the handler
// would do wrong or not at all is reported: an unknown type, a missing file, a pause that is no
// number, an #include that is missing or forms a cycle, a body line without a key, a key given twice,
// a key written with blanks around "=".
#include "check/CheckState.h"

#include "foundation/PathHelpers.h"

#include <algorithm>
#include <unordered_map>

namespace zanvo {

namespace {

// #include files followed for one preset at most: each include of a file checks it again, so a
// file included twice by files included twice doubles the work at every level.
constexpr int kMaxIncludes = 256;

// The first environment reference left in an expanded path ("%NAME%"), which names a variable that
// is not set; empty when there is none.
String UnsetReference(const String& path) {
    // Percent signs are taken in pairs. In "a%%b%X%" the pair at 1 and 2 encloses nothing and is
    // passed over whole, then the signs at 4 and 6 give "%X%". A single sign without a partner, as
    // in "50%", ends the search with an empty result.
    for (std::size_t open = path.find(u'%'); open != String::npos; open = path.find(u'%', open + 1)) {
        const std::size_t close = path.find(u'%', open + 1);
        if (close == String::npos) break;
        if (close > open + 1) return path.substr(open, close - open + 1);
        open = close;
    }
    return String();
}

} // namespace

// Walks the sections of a preset or of an included file and hands each one that would run to
// CheckHeader. An #include leads from there through CheckInclude back to this method, with the
// same level and the same chain, so the chain always shows the includes now open.
void TPresetChecker::TState::CheckOwnSections(const TCheckedFile& file, const TCheckLevel& level,
                                              std::vector<String>& chain) {
    TXIniFile& document = *file.Document;
    const std::vector<std::int32_t> reserved = ReservedSectionIndices(document);
    for (std::int32_t i = 1; i <= document.LastSectionIndex(); ++i) {
        // Reserved sections are left out by index, not by name, so that a further section of the
        // same name still reaches the test below.
        if (std::find(reserved.begin(), reserved.end(), i) != reserved.end()) continue;
        const String& name = document.Sections.Name(i);
        const std::int32_t header = file.LineOf(i, 0);
        if (name.empty()) {
            Warning(file.Path, header, u"the section [] has no name: it is never run, nor are its lines");
            continue;
        }
        if (!RunsAsOwnSection(name)) continue; // written ";[...]": commented out
        if (std::find_if(std::begin(kReservedSections), std::end(kReservedSections),
                         [&name](const char16_t* reservedName) { return name == reservedName; }) !=
            std::end(kReservedSections)) {
            Error(file.Path, header,
                  u"a second [" + name +
                      u"] section: only the first is read, and this one runs as a section of "
                      u"the unknown type " +
                      Quoted(name));
            // Skipping the rest keeps this section from being reported a second time as an unknown
            // type by CheckHeader.
            continue;
        }
        const TLineList& lines = *document.SectionLines(i);
        std::vector<TBodyLine> body;
        for (int k = 1; k < lines.Count(); ++k)
            if (RunsAsBodyLine(lines.View(k))) body.push_back({lines.View(k), file.LineOf(i, k)});
        CheckHeader(file, header, name, body, level, chain);
    }
}

// Sorts a header by its section type: types that cannot run are reported on the spot, the others
// go to the method for their kind. The body matters only to the INI types.
void TPresetChecker::TState::CheckHeader(const TCheckedFile& file, std::int32_t line, const String& header,
                                         const std::vector<TBodyLine>& body, const TCheckLevel& level,
                                         std::vector<String>& chain) {
    const THeaderFields fields = SplitHeader(header);
    const TSectionType type = SectionTypeOf(fields.type);
    // Leaving before the field check keeps a commented header from drawing a warning about ignored
    // text.
    if (type == TSectionType::Comment) return;
    const String& t = fields.type;
    if (fields.hasArgument) {
        // The first bar stands right after the type, so the inner search finds the second and the
        // outer one the third. In "im|a.ini|Sec|x" the bars are at 2, 8 and 12, and "|x" is
        // reported. The hasArgument test matters: with no second bar the inner search gives npos,
        // npos + 1 is 0, and the outer search would start again at the front.
        const std::size_t third = header.find(u'|', header.find(u'|', t.size() + 1) + 1);
        if (third != String::npos)
            Warning(file.Path, line,
                    u"the text after the third field, " + Quoted(header.substr(third)) + u", is ignored");
    }
    switch (type) {
    case TSectionType::Comment:
    case TSectionType::Stop:
        return;
    case TSectionType::NoType:
        Error(file.Path, line, u"the section type before the first \"|\" is empty: nothing runs");
        return;
    case TSectionType::Wait:
        CheckWait(file, line, fields);
        return;
    case TSectionType::Include:
        CheckInclude(file, line, fields, level, chain);
        return;
    case TSectionType::UnknownDirective:
        Error(file.Path, line,
              u"unknown directive " + Quoted(t) +
                  u": the directives are #wait, #stop and #include, in lower case");
        return;
    case TSectionType::IniRedirected:
        // Of the types in this group only "Im" goes on to the INI check, with the redirection keys
        // followed; any other second letter is reported as not implemented.
        if (t[1] != u'm') {
            Error(
                file.Path, line,
                u"type " + Quoted(t) + u" runs as \"i" + t.substr(1, 1) +
                    u"\" after the redirection keys, which is not implemented: only \"Im\" and \"im\" write");
            return;
        }
        CheckIniSection(file, line, fields, body, level, true);
        return;
    case TSectionType::IniInert:
        Error(file.Path, line,
              u"type " + Quoted(t) +
                  u" does nothing: only \"Im\" writes (following the target's redirection keys)");
        return;
    case TSectionType::IniMerge:
        CheckIniSection(file, line, fields, body, level, false);
        return;
    case TSectionType::IniUnknown:
        Error(file.Path, line, u"type " + Quoted(t) + u" is not implemented: \"im\" writes an INI file");
        return;
    case TSectionType::Program:
        CheckProgram(file, line, fields, level);
        return;
    case TSectionType::Unknown:
        Error(file.Path, line,
              u"unknown section type " + Quoted(t) +
                  u": a section is headed type|target|argument, the type being im, Im, pe?, ps? or a "
                  u"#directive");
        return;
    }
}

// A positive pause is accepted, a plain "0" too, and anything else that reads as zero or less is
// an error.
void TPresetChecker::TState::CheckWait(const TCheckedFile& file, std::int32_t line,
                                       const THeaderFields& fields) {
    const String& pause = fields.target;
    const std::int32_t ms = ParseIniInteger(pause);
    if (ms > 0) {
        // Writing the number back shows whether the text was exactly that number. If "0500" reads
        // as 500, the two differ and the warning tells what is really used.
        if (Decimal(ms) != pause)
            Warning(file.Path, line, u"#wait reads " + Quoted(pause) + u" as " + Decimal(ms) + u" ms");
        return;
    }
    // Only the exact text "0" is taken as a wanted zero; other text that reads as 0 falls through
    // to the error.
    if (pause == u"0") return;
    Error(file.Path, line,
          u"#wait needs a number of milliseconds: " +
              (pause.empty() ? String(u"none is given") : Quoted(pause) + u" reads as " + Decimal(ms)) +
              u", so it waits 0 ms");
}

// Follows an #include by checking the named file's own sections as if they stood here. The cycle
// test comes before the count, so an include that closes a cycle does not use up any of the limit.
void TPresetChecker::TState::CheckInclude(const TCheckedFile& file, std::int32_t line,
                                          const THeaderFields& fields, const TCheckLevel& level,
                                          std::vector<String>& chain) {
    if (!level.OwnSections) {
        Warning(file.Path, line, u"#include does nothing in an action list: only own sections can include");
        return;
    }
    if (fields.target.empty()) {
        Error(file.Path, line, u"#include names no file");
        return;
    }
    // The level is passed on unchanged through nested includes, so an #include inside an included
    // file is also resolved against the preset's path, not against the file that holds it.
    const String path = IncludePathOf(fields.target, level.PresetPath);
    const String key = IncludeKeyOf(path);
    if (std::find(chain.begin(), chain.end(), key) != chain.end()) {
        Error(file.Path, line,
              u"#include of " + Quoted(path) +
                  u" forms a cycle: that file is already being included here, "
                  u"so the apply skips it");
        return;
    }
    // The counter is not lowered when an include is finished, so it limits the total and not the
    // depth. Number 257 gives the one warning; later ones are skipped silently.
    if (++includes > kMaxIncludes) {
        if (includes == kMaxIncludes + 1)
            Warning(file.Path, line,
                    u"more than " + Decimal(kMaxIncludes) +
                        u" #include files: the ones after are not checked");
        return;
    }
    std::unique_ptr<TCheckedFile> included = Read(path, file.Path, line);
    // Read has already reported why the file cannot be read.
    if (!included) return;
    // The key stays in the chain only while this file's sections are checked. If a file includes B
    // and then C, and C includes B, the second B is no cycle, since the first was taken off again,
    // and it is checked once more.
    chain.push_back(key);
    CheckOwnSections(*included, level, chain);
    chain.pop_back();
}

// Works out the file that the section would write, then checks that file and the body lines
// separately, so a bad target does not hide mistakes in the body. Only when no target can be named
// at all is the body left unchecked.
void TPresetChecker::TState::CheckIniSection(const TCheckedFile& file, std::int32_t line,
                                             const THeaderFields& fields, const std::vector<TBodyLine>& body,
                                             const TCheckLevel& level, bool redirected) {
    String target;
    if (!IniTargetOf(fields.target, level.DefaultDirectory, level.DefaultFile, target)) {
        Error(file.Path, line,
              u"names no INI file, and there is no default file (DefaultFile) to write instead");
        return;
    }
    // Redirection keys can only be read from a file that is there. Any other target skips this
    // step and is reported by CheckIniTarget instead.
    if (redirected && IsAbsolutePath(target) && FileExists(target)) {
        // The redirection keys are followed as the apply follows them, in the file as it is now.
        const String key = target + u"|" + fields.argument;
        // The result is kept under file and section together, because the same file may redirect
        // its sections differently. Later sections with the same pair do not follow the keys
        // again.
        auto [at, fresh] = redirects.emplace(key, String());
        if (fresh) at->second = RedirectedIniFile(target, fields.argument);
        // The redirected name goes through the same target rules as the header's own, including
        // the fallback to the default file, and replaces the target checked below.
        if (!IniTargetOf(at->second, level.DefaultDirectory, level.DefaultFile, target)) {
            Error(file.Path, line,
                  u"the redirection keys of " + Quoted(target) +
                      u" lead to no file, and there is no default file");
            return;
        }
    }
    CheckIniTarget(file, line, target);
    CheckMergeBody(file, fields.argument, body);
}

// Reports the first reason that stands in the way, from the name of the path down to the disk. An
// existing file passes without a report.
void TPresetChecker::TState::CheckIniTarget(const TCheckedFile& file, std::int32_t line,
                                            const String& target) {
    // This has to come before the test for an absolute path: a target that starts with an unset
    // "%NAME%" would otherwise be blamed for being relative.
    const String unset = UnsetReference(target);
    if (!unset.empty()) {
        Error(file.Path, line,
              u"target " + Quoted(target) + u" cannot be resolved: the environment variable " + unset +
                  u" is not set");
        return;
    }
    if (!IsAbsolutePath(target)) {
        Error(file.Path, line,
              u"target " + Quoted(target) +
                  u" cannot be resolved: it is relative, and there is no default folder "
                  u"to take it against");
        return;
    }
    if (FileExists(target)) return;
    if (FolderExists(target))
        Error(file.Path, line, u"target " + Quoted(target) + u" is a folder, not an INI file");
    else if (!FolderExists(FolderOf(target)))
        Error(file.Path, line,
              u"target " + Quoted(target) + u" does not exist, nor does its folder: nothing can be written");
    else
        Error(file.Path, line, u"target " + Quoted(target) + u" does not exist: the apply would create it");
}

// Reads the body in one of two forms: with a section in the header, lines are key=value; without
// one, each line carries its own section as Section]key=value. Both forms then share the tests for
// blanks and for repeated keys.
void TPresetChecker::TState::CheckMergeBody(const TCheckedFile& file, const String& section,
                                            const std::vector<TBodyLine>& body) {
    // Each key by its text in the body line (stable while the file is checked), with its line.
    std::unordered_map<std::u16string_view, std::int32_t> first;
    first.reserve(body.size());
    String name, key, value;
    for (const TBodyLine& b : body) {
        if (section.empty()) {
            if (!ReadSectionlessMergeLine(b.Text, name, key, value)) {
                Error(
                    file.Path, b.Line,
                    u"the line names no section and key: a section whose header names no section takes lines "
                    u"written Section]key=value");
                continue;
            }
        } else if (!ReadMergeLine(b.Text, key, value)) {
            // In a section that names its target section, a line the merge grammar does not accept
            // is passed over without a report.
            continue;
        }
        // Characters up to 32 are the space and the control characters, tab among them. A line
        // with blanks on both sides of "=" gets only the first of the two warnings.
        if (!key.empty() && key.back() <= 32)
            Warning(file.Path, b.Line,
                    u"key " + Quoted(key) +
                        u" is written with a blank before \"=\": the blank is part of its name, "
                        u"so it matches only a target line spaced the same way");
        else if (!value.empty() && value[0] <= 32 && b.Text.find(u'=') != std::u16string_view::npos)
            Warning(file.Path, b.Line,
                    u"the value of " + Quoted(key) +
                        u" starts with a blank after \"=\", which is written into the "
                        u"target as part of the value");
        // The line is blanks, the key (or section]key) and "=" with the value, or the key alone.
        const std::size_t tail = value.size() + (b.Text.find(u'=') != std::u16string_view::npos ? 1 : 0);
        // For "  Left=10" the tail is 3 and the key 4 long, so the view starts at 9 - 3 - 4 = 2
        // and shows "Left". Without a header section, "Window]Left=10" gives the first 11
        // characters, "Window]Left", so the same key in two sections is no repeat. The view must
        // come from the body line and not from key, which the next pass overwrites.
        const std::u16string_view shown = section.empty()
                                              ? b.Text.substr(0, name.size() + 1 + key.size())
                                              : b.Text.substr(b.Text.size() - tail - key.size(), key.size());
        // A repeated key does not replace the stored line, so a third occurrence also refers to
        // the first. Keys are compared character by character; a difference in case makes them
        // different here.
        const auto [at, fresh] = first.emplace(shown, b.Line);
        if (!fresh)
            Error(file.Path, b.Line,
                  u"key " + Quoted(shown) + u" is given twice in this section (first at line " +
                      Decimal(at->second) +
                      u"): the earlier value is overwritten, and only this line's takes effect");
    }
}

// Checks the type first and the target second. A return means that the target is not looked at; a
// break goes on to it.
void TPresetChecker::TState::CheckProgram(const TCheckedFile& file, std::int32_t line,
                                          const THeaderFields& fields, const TCheckLevel& level) {
    const String& t = fields.type;
    switch (ProgramTypeOf(t).action) {
    case TProgramAction::NoType:
        Error(file.Path, line,
              u"program type " + Quoted(t) +
                  u" is too short: pee, peq, per, pet, or ps followed by a verb letter");
        return;
    case TProgramAction::UnknownAction:
        Error(file.Path, line,
              u"type " + Quoted(t) +
                  u" is not implemented: pe is followed by e (start), q (close), r (restart) or t "
                  u"(end by force)");
        return;
    case TProgramAction::ShellNoVerb:
        Error(file.Path, line,
              u"type " + Quoted(t) +
                  u" has no verb letter (e, f, o, p, s, x): it is logged as not implemented and "
                  u"the file is opened with its default verb");
        // The file is still opened in this case, so its target has to be checked too.
        break;
    case TProgramAction::OtherStart:
    case TProgramAction::OtherInert:
    case TProgramAction::OtherUnknown:
        Error(file.Path, line,
              u"type " + Quoted(t) + u" is not implemented: a program type starts with pe or ps");
        return;
    default:
        break;
    }
    String target, parameters;
    // Only whether a target can be named counts; the target and parameters found are not used
    // further, and whether the program exists is not tested.
    if (!ProgramTargetOf(t, fields, level.DefaultDirectory, level.DefaultFile, target, parameters))
        Error(file.Path, line,
              u"names no program or file, and there is no default file (DefaultFile) to use instead");
}

} // namespace zanvo
