// Why a save failed: the system's errno values (generic category) or the save's own reasons
// (save category), and the sentence the window shows for either.
#pragma once

#include <string>
#include <system_error>

namespace zcod {

enum class SaveError {
    InUse = 1,          // another program holds a lease or lock on it
    ReplacedMeanwhile,  // a link was swapped in while it was being opened
    TooLargeInPlace,    // cannot be replaced and does not fit a rewrite in place
    LinkOfAnotherUser,  // a link another user planted in a sticky folder anyone may write to
};

const std::error_category& saveCategory() noexcept;

// The name std::error_code looks for.
// NOLINTNEXTLINE(readability-identifier-naming)
inline std::error_code make_error_code(SaveError e) noexcept {
    return {static_cast<int>(e), saveCategory()};
}

// errno as an error_code; no error for 0.
inline std::error_code systemError(int error) noexcept {
    return error == 0 ? std::error_code() : std::error_code(error, std::generic_category());
}

// The system's text for an errno value, in English whatever the user's locale, as the
// sentence around it is.
std::string errorText(int error);

// "Could not write the file: …." The caller names the file; out of memory for the reason
// itself leaves it empty.
std::string reasonFor(std::error_code error) noexcept;

}  // namespace zcod

template <>
struct std::is_error_code_enum<zcod::SaveError> : std::true_type {};
