// The naming of a save's temporary files and the rule that tells litter, for both backends.
#include "platform/TemporaryFiles.h"

namespace zanvo::platform {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// Two hexadecimal digits for each byte of the id, so 8 for the 32-bit ProcessId.
constexpr std::size_t kMaxIdDigits = 2 * sizeof(ProcessId);

// Plain range tests keep the answer independent of the locale and refuse letters beyond ASCII.
bool IsAsciiLetterOrDigit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

} // namespace

template <class Char>
std::basic_string<Char> TemporaryNameStart(const TemporaryNameForm<Char>& form, ProcessId maker) {
    std::basic_string<Char> name(form.prefix);
    int shift = 4 * static_cast<int>(kMaxIdDigits - 1);
    // Skips leading zeros but stops at the last digit, so the shift never goes negative: 0x1A2C
    // goes from shift 28 down to 12 and gives "1a2c".
    while (shift > 0 && ((maker >> shift) & 0xF) == 0)
        shift -= 4;
    for (; shift >= 0; shift -= 4)
        name.push_back(static_cast<Char>(kHexDigits[(maker >> shift) & 0xF]));
    name.push_back(static_cast<Char>('-'));
    return name;
}

template <class Char>
bool ParseTemporaryName(std::basic_string_view<Char> name, const TemporaryNameForm<Char>& form,
                        ProcessId& maker) {
    const std::size_t fixed = form.prefix.size() + form.suffix.size();
    // At least one digit of the process id, the "-" and the unique part.
    if (name.size() < fixed + 2 + form.uniqueLength) return false;
    if (name.substr(0, form.prefix.size()) != form.prefix) return false;
    if (name.substr(name.size() - form.suffix.size()) != form.suffix) return false;
    const auto middle = name.substr(form.prefix.size(), name.size() - fixed);
    // The dash is found from the end, because the unique part has a fixed length and the id does
    // not: "1a2c-xyz" with a unique length of 3 gives 8 - 3 - 1 = 4. The length check above keeps
    // this at 1 or more, so middle[0] below belongs to the id.
    const std::size_t dash = middle.size() - form.uniqueLength - 1;
    if (middle[dash] != static_cast<Char>('-')) return false;
    for (std::size_t i = dash + 1; i < middle.size(); ++i)
        if (!IsAsciiLetterOrDigit(static_cast<char32_t>(middle[i]))) return false;
    // The id as TemporaryNameStart writes it, and no other spelling of it.
    if (dash > kMaxIdDigits || middle[0] == static_cast<Char>('0')) return false;
    ProcessId id = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        const auto c = static_cast<char32_t>(middle[i]);
        // Uppercase hexadecimal digits are refused too; 16 marks a character that is no digit.
        const char32_t digit = c >= U'0' && c <= U'9'   ? c - U'0'
                               : c >= U'a' && c <= U'f' ? c - U'a' + 10
                                                        : 16;
        if (digit == 16) return false;
        // With at most kMaxIdDigits digits, no bit is shifted out.
        id = static_cast<ProcessId>(id << 4 | digit);
    }
    // Set only on success; a refused name leaves the caller's value as it was.
    maker = id;
    return true;
}

bool IsLitter(ProcessId maker, std::int64_t modified, std::int64_t now,
              const std::function<bool(ProcessId)>& makerRuns) {
    // A modification time ahead of `now` gives a negative age, so the maker decides then.
    return now - modified > kTemporaryFileLifetimeSeconds || !makerRuns(maker);
}

// The template bodies are visible only here, so each character type in use needs its
// instantiation, or callers fail to link.
template std::string TemporaryNameStart(const TemporaryNameForm<char>&, ProcessId);
template std::u16string TemporaryNameStart(const TemporaryNameForm<char16_t>&, ProcessId);
template bool ParseTemporaryName(std::string_view, const TemporaryNameForm<char>&, ProcessId&);
template bool ParseTemporaryName(std::u16string_view, const TemporaryNameForm<char16_t>&, ProcessId&);

} // namespace zanvo::platform
