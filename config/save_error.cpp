/*
 * Turns a save's error code into the sentence shown to the user. Codes of the save's own category
 * take their text from a fixed table; all others are read as errno values and worded by the system
 * in the C locale.
 */
#include "config/save_error.h"

#include <locale.h>  // NOLINT(modernize-deprecated-headers): newlocale is POSIX's
#include <string.h>  // NOLINT(modernize-deprecated-headers): strerror_l is POSIX's

#include <array>
#include <cstddef>

namespace zcod {
namespace {

// In SaveError's order, from InUse.
constexpr std::array<const char*, 4> kReasons{
    "it is in use by another program",
    "it was replaced by another while it was being opened",
    "it has other names or another owner, or cannot otherwise be replaced by a new file, and is "
    "too large to rewrite safely in place; it was left as it was. Save under a new name",
    "it is a link another user made in a folder anyone may write to, so it was not followed; "
    "neither the link nor the file it points to was changed. Save under another name, or "
    "through the link's own target",
};

class SaveCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "save"; }
    std::string message(int e) const override {
        // Codes start at 1, so TooLargeInPlace (3) picks entry 2; 0 wraps round to a huge index
        // and falls to the unknown text.
        const auto at = static_cast<std::size_t>(e - 1);
        return at < kReasons.size() ? kReasons.at(at) : "unknown failure";
    }
};

}  // namespace

const std::error_category& saveCategory() noexcept {
    // Categories compare by address, so every caller must get this one object.
    static const SaveCategory category;
    return category;
}

std::string errorText(int error) {
    // glibc gives the C locale without allocating, so this cannot fail there.
    const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    if (c == locale_t{}) return "error " + std::to_string(error);
    // Copied before the locale it was looked up in is freed.
    std::string text = ::strerror_l(error, c);
    ::freelocale(c);
    return text;
}

std::string reasonFor(std::error_code error) noexcept try {
    const std::string what =
        error.category() == saveCategory() ? error.message() : errorText(error.value());
    return "Could not write the file: " + what + ".";
} catch (...) {
    // Building the text may throw, which noexcept would turn into termination.
    return {};
}

}  // namespace zcod
