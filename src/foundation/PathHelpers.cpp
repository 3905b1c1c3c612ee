// Escapes and path rules.
#include "foundation/PathHelpers.h"

namespace zanvo {

namespace {

// Replaces every occurrence of `from`, searching again from the start after each replacement
// until none is left, as the escape passes are defined. Every pass used here shortens the text
// or keeps its length, so the loop ends.
void ReplaceAllRescanning(String& text, const String& from, const String& to) {
    std::size_t pos = text.find(from);
    while (pos != String::npos) {
        text.replace(pos, from.size(), to);
        // A replacement can only form a new match that starts at most one unit before it.
        const std::size_t restart = pos > 0 ? pos - 1 : 0;
        pos = text.find(from, restart);
    }
}

} // namespace

String UnescapeStr(const String& text) {
    if (text.find(u'\\') == String::npos) return text;
    String result = text;
    // The four passes in this order: a doubled backslash is first turned into a backslash and a
    // line feed so that the later passes cannot read its second half as the start of an escape.
    ReplaceAllRescanning(result, u"\\\\", u"\\\n");
    ReplaceAllRescanning(result, u"\\n", u"\r\n");
    ReplaceAllRescanning(result, u"\\t", u"\t");
    ReplaceAllRescanning(result, u"\\\n", u"\\");
    return result;
}

bool IsAbsolutePath(const String& path) {
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') return true;
    return path.size() >= 3 && path[1] == u':' && path[2] == u'\\';
}

void ExpandEnvVars(String& text) {
    if (text.find(u'%') == String::npos) return;
    text = platform::ExpandEnvironmentStrings(text);
}

void ResolvePath(const String& dir1, const String& dir2, const String& dir3, String& path) {
    ExpandEnvVars(path);
    if (IsAbsolutePath(path)) return;
    if (!dir3.empty())
        path = dir3 + path;
    else if (!dir2.empty())
        path = dir2 + path;
    else if (!dir1.empty())
        path = dir1 + path;
}

String WithTrailingBackslash(const String& folder) {
    if (folder.empty() || folder.back() == u'\\') return folder;
    return folder + u'\\';
}

String FolderOf(const String& path) {
    const std::size_t slash = path.rfind(u'\\');
    return slash == String::npos ? String() : path.substr(0, slash + 1);
}

String FileNameOf(const String& path) {
    const std::size_t cut = path.find_last_of(u"\\/:");
    return cut == String::npos ? path : path.substr(cut + 1);
}

bool SameFileName(const String& a, const String& b) {
    if (a.size() != b.size()) return false;
    if (a == b) return true; // the usual case: one package naming its target alike each time
    for (std::size_t i = 0; i < a.size(); ++i)
        if (platform::UpperCaseUnit(a[i]) != platform::UpperCaseUnit(b[i])) return false;
    return true;
}

} // namespace zanvo
