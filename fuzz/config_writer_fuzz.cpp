// renderServerConfig on records of arbitrary bytes and, now and then, WriteServerConfig of
// the same record, which must put exactly the rendered text on disk.
// Input: 8 bytes of check-box states (bit i, counted from the last byte's lowest bit: the
// i-th check box of the field table), one byte of options (bits 0-1 number format, 2-4 the
// previous game-type code, 5-7 all set: also write), then the text fields in field-table
// order, each ended by a backslash and another character ("\\" stands for one backslash).
// Fields the input does not reach keep their defaults; a shorter input is the defaults.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "config/config_writer.h"
#include "config/server_settings.h"
#include "config/value_rules.h"
#include "tests/config/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLineCount = 113;

const std::array<zcod::NumberFormat, 4>& formats() {
    static const std::array<zcod::NumberFormat, 4> kFormats{{
        {".", ""},
        {".", ","},
        {",", "."},
        {",", "\xe2\x80\xaf"},
    }};
    return kFormats;
}

// What a save can have left in GameTypeCode: nothing yet, or one of the codes.
constexpr std::array<std::string_view, 6> kPreviousCodes{"", "bel", "dm", "re", "sd", "tdm"};

[[noreturn]] void fail(const char* what, std::string_view detail = {}) {
    (void)std::fprintf(stderr, "%s: [%.*s]\n", what, static_cast<int>(detail.size()),
                       detail.data());
    std::abort();
}

// A scratch folder for the whole run, on tmpfs when there is one this user may write to, so
// fsync stays cheap.
const zcod::test::TempDir& scratch() {
    static const zcod::test::TempDir dir(
        ::access("/dev/shm", W_OK | X_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path());
    if (!dir.ok()) fail("cannot create a scratch folder");
    return dir;
}

struct FuzzCase {
    zcod::ServerSettings settings;
    const zcod::NumberFormat* format = nullptr;
    std::string previousCode;
    bool alsoWrite = false;
};

FuzzCase readCase(FuzzedDataProvider& input) {
    constexpr std::size_t kHeadSize = 9;
    FuzzCase fuzzCase;
    zcod::ApplyDefaults(fuzzCase.settings);
    fuzzCase.format = formats().data();
    const std::vector<std::uint8_t> head = input.ConsumeBytes<std::uint8_t>(kHeadSize);
    if (head.size() < kHeadSize) return fuzzCase;  // the defaults alone

    std::uint64_t flags = 0;
    for (std::size_t i = 0; i < 8; ++i) flags = flags << 8 | head[i];
    const std::uint8_t options = head[8];
    fuzzCase.format = &formats()[options & 3U];
    fuzzCase.previousCode = kPreviousCodes[((options >> 2) & 7U) % kPreviousCodes.size()];
    fuzzCase.alsoWrite = (options >> 5) == 7U;

    std::size_t bit = 0;
    for (const zcod::SettingsField& field : zcod::settingsFieldTable()) {
        if (field.kind == zcod::FieldKind::Check) {
            zcod::flagOf(fuzzCase.settings, field) = ((flags >> (bit++ % 64)) & 1U) != 0;
        } else if (input.remaining_bytes() > 0) {
            zcod::textOf(fuzzCase.settings, field) = input.ConsumeRandomLengthString();
        }
    }
    return fuzzCase;
}

// Exactly kLineCount lines, each ended by CR LF, and no CR or LF anywhere else; none longer
// than the engine reads as one command.
void checkLines(std::string_view text) {
    std::size_t lines = 0;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') fail("LF without CR", text.substr(i > 60 ? i - 60 : 0, 60));
        if (text[i] != '\r') continue;
        if (i + 1 == text.size() || text[i + 1] != '\n') {
            fail("CR without LF", text.substr(i > 60 ? i - 60 : 0, 60));
        }
        if (i - lineStart > zcod::kCommandBytes) {
            fail("a line longer than the engine reads", text.substr(lineStart, 60));
        }
        ++lines;
        ++i;
        lineStart = i + 1;
    }
    if (lines != kLineCount) fail("wrong number of lines", std::to_string(lines));
    if (!text.ends_with("\r\n")) fail("text after the last line end");
}

// Nothing is replaced silently: every "?" of the file was typed (the fixed text has none).
void checkNoReplacement(const FuzzCase& fuzzCase, std::string_view text) {
    const auto questionMarks = [](std::string_view t) {
        return std::count(t.begin(), t.end(), '?');
    };
    std::ptrdiff_t typed = 0;
    for (const zcod::SettingsField& field : zcod::settingsFieldTable()) {
        if (field.kind != zcod::FieldKind::Text) continue;
        if (field.control == "Text7") continue;  // Upstream Bandwidth is written nowhere
        if (field.control == "Text6" && fuzzCase.settings.AutoRate) continue;
        typed += questionMarks(zcod::textOf(fuzzCase.settings, field));
    }
    if (questionMarks(text) != typed) fail("a character was replaced by \"?\"");
}

std::string expectedCode(const FuzzCase& fuzzCase) {
    const auto* const row = std::ranges::find(zcod::GameTypeTable, fuzzCase.settings.GameType,
                                              &zcod::GameTypeEntry::displayName);
    return row == zcod::GameTypeTable.end() ? fuzzCase.previousCode : std::string(row->code);
}

bool isPlainInteger(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

zcod::RenderResult checkRender(const FuzzCase& fuzzCase) {
    zcod::RenderResult result =
        zcod::renderServerConfig(fuzzCase.settings, fuzzCase.previousCode, *fuzzCase.format);
    if (!result.outcome.ok) {
        if (result.outcome.reason.empty()) fail("failure without a reason");
        return result;
    }
    checkLines(result.text);
    checkNoReplacement(fuzzCase, result.text);
    if (result.gameTypeCode != expectedCode(fuzzCase)) fail("wrong code", result.gameTypeCode);
    if (fuzzCase.settings.AutoRate != result.outcome.maxRate.has_value()) {
        fail("a max rate without Auto Rate, or none with it");
    }
    if (result.outcome.maxRate && !isPlainInteger(*result.outcome.maxRate)) {
        fail("bad max rate", *result.outcome.maxRate);
    }
    return result;
}

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The file on disk is the rendered text, or on failure there is none and no leftover either.
void checkWrite(const FuzzCase& fuzzCase, const zcod::RenderResult& rendered) {
    const fs::path target = scratch() / "server.cfg";
    std::error_code ignored;
    fs::remove(target, ignored);
    std::string code = fuzzCase.previousCode;
    const zcod::WriteResult written =
        zcod::WriteServerConfig(target.string(), fuzzCase.settings, code, *fuzzCase.format);
    if (written.ok != rendered.outcome.ok) fail("write and render disagree", written.reason);
    if (written.ok) {
        if (readFile(target) != rendered.text) fail("the file is not the rendered text");
        if (code != rendered.gameTypeCode) fail("write resolved another code", code);
        if (written.maxRate != rendered.outcome.maxRate) fail("write computed another max rate");
        const bool named =
            std::ranges::find(zcod::GameTypeTable, fuzzCase.settings.GameType,
                              &zcod::GameTypeEntry::displayName) != zcod::GameTypeTable.end();
        if (written.notice.empty() != named) fail("a notice without cause, or none with one");
        fs::remove(target, ignored);
    } else {
        if (written.reason.empty()) fail("write failure without a reason");
        if (!written.notice.empty()) fail("a notice of a file not written");
        // A record that cannot be written fails before the file opens: the code stays.
        if (!rendered.outcome.ok && code != fuzzCase.previousCode) {
            fail("a refused record set the code");
        }
        if (fs::exists(target)) fail("a failed write left a file");
    }
    if (!fs::is_empty(scratch().path())) fail("the write left a temporary file behind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const FuzzCase fuzzCase = readCase(input);
    const zcod::RenderResult rendered = checkRender(fuzzCase);
    if (fuzzCase.alsoWrite) checkWrite(fuzzCase, rendered);
    return 0;
}
