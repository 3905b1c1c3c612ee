// The temporary files that a save makes beside its target: how they are named, and when one that
// was left behind is litter that a later save removes. Both backends use these rules; each chooses
// its own form and answers the two questions the rules ask of the system (does a process run, when
// was a file last modified).
//
// A temporary file's name is a prefix, the process id of the save that made it in lowercase
// hexadecimal without leading zeros, "-", a unique part of a fixed number of ASCII letters and
// digits, and a suffix. A save that is killed leaves its file behind. A later save removes every
// file of its form whose maker no longer runs, or that was last modified longer ago than any save
// takes (a process id is taken again by new processes sooner or later). A file whose maker runs is
// another save at work and is never touched; a name that does not have the form exactly is not
// ours and is left alone.
#pragma once

#include "platform/Platform.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zanvo::platform {

template <class Char> struct TemporaryNameForm {
    std::basic_string_view<Char> prefix;
    std::size_t uniqueLength = 0; // letters and digits between the "-" and the suffix
    std::basic_string_view<Char> suffix;
};

// The start of a temporary name that `maker` makes: the prefix, the process id and "-". The unique
// part and the suffix follow.
template <class Char>
std::basic_string<Char> TemporaryNameStart(const TemporaryNameForm<Char>& form, ProcessId maker);

// Whether `name` has the form exactly; `maker` then receives the process id it names.
template <class Char>
bool ParseTemporaryName(std::basic_string_view<Char> name, const TemporaryNameForm<Char>& form,
                        ProcessId& maker);

// Longer than any save takes.
constexpr std::int64_t kTemporaryFileLifetimeSeconds = 24 * 60 * 60;

// Whether a temporary file that `maker` made, last modified at `modified`, is litter. `now` and
// `modified` are seconds on the clock of the file system that holds the file (a network share's
// clock may be far from ours). `makerRuns` is asked only when the file's age does not decide.
bool IsLitter(ProcessId maker, std::int64_t modified, std::int64_t now,
              const std::function<bool(ProcessId)>& makerRuns);

} // namespace zanvo::platform
