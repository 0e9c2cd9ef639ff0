/*
 * Checks the conversion from UTF-8 to Windows-1252 in two ways: chosen strings, malformed ones
 * included, against expected bytes, and every code point except the surrogates against glibc's
 * iconv. In the full run a code point is first turned into UTF-8, glibc gives the expected byte or
 * none, and the single-character lookup must agree. The string conversion is then checked too
 * wherever a byte exists.
 */
#include "config/cp1252.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>

namespace zcod {
namespace {

struct EncodingCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::string utf8;
    std::string cp1252;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.name;
}

class Cp1252Test : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(Cp1252Test, Encodes) {
    const EncodingCase& c = GetParam();
    EXPECT_EQ(utf8ToCp1252(c.utf8), c.cp1252);
}

// A valid character without a byte becomes one "?". So does a sequence that is cut short: E2 82
// before "b" gives "?b", and the "b" survives. Bytes that cannot begin or continue a sequence
// count one by one, so the overlong C0 AF gives two, the surrogate ED A0 80 three and F4 90 80 80
// four.
INSTANTIATE_TEST_SUITE_P(
    Characters, Cp1252Test,
    ::testing::Values(EncodingCase{"Ascii", "set \"a\"\t~\x7F", "set \"a\"\t~\x7F"},
                      EncodingCase{"UUmlaut", "\xC3\xBC", "\xFC"},
                      EncodingCase{"EAcute", "\xC3\xA9", "\xE9"},
                      EncodingCase{"NoBreakSpace", "\xC2\xA0", "\xA0"},
                      EncodingCase{"YDiaeresis", "\xC3\xBF", "\xFF"},
                      EncodingCase{"Euro", "\xE2\x82\xAC", "\x80"},
                      EncodingCase{"CurlyQuotes",
                                   "\xE2\x80\x9C"
                                   "x"
                                   "\xE2\x80\x9D",
                                   "\x93x\x94"},
                      EncodingCase{"CapitalYDiaeresis", "\xC5\xB8", "\x9F"},
                      EncodingCase{"C1Control", "\xC2\x81\xC2\x9D", "??"},
                      EncodingCase{"CombiningAccent", "e\xCC\x81", "e?"},
                      EncodingCase{"Cjk",
                                   "a\xE6\xBC\xA2"
                                   "b",
                                   "a?b"},
                      EncodingCase{"Emoji", "\xF0\x9F\x98\x80", "?"},
                      EncodingCase{"StrayContinuation",
                                   "\x80"
                                   "a",
                                   "?a"},
                      EncodingCase{"InvalidLead", "\xFF\xFE", "??"},
                      EncodingCase{"TruncatedAtEnd", "a\xE2\x82", "a?"},
                      EncodingCase{"TruncatedBeforeAscii",
                                   "\xE2\x82"
                                   "b",
                                   "?b"},
                      EncodingCase{"Overlong", "\xC0\xAF", "??"},
                      EncodingCase{"Surrogate", "\xED\xA0\x80", "???"},
                      EncodingCase{"AboveUnicode", "\xF4\x90\x80\x80", "????"},
                      EncodingCase{"Mixed", "M\xC3\xBCller \xE2\x82\xAC\xF0\x9F\x98\x80!",
                                   "M\xFCller \x80?!"}),
    [](const auto& info) { return std::string(info.param.name); });

// The code point as UTF-8; surrogates and values beyond U+10FFFF are not asked for.
std::string utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // No mask is needed on the lead byte: below 0x800 the shifted value is at most 0x1F and
        // fits its five bits.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // For U+20AC the shifts give 2, 2 and 0x2C, which makes the bytes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// glibc's converter from UTF-8 to Windows-1252.
class GlibcCp1252 {
public:
    // The target encoding comes first. No suffix for transliteration is given, so a character that
    // the code page lacks is an error and not a lookalike.
    GlibcCp1252() : converter_(iconv_open("WINDOWS-1252", "UTF-8")) {}
    GlibcCp1252(const GlibcCp1252&) = delete;
    GlibcCp1252& operator=(const GlibcCp1252&) = delete;
    ~GlibcCp1252() {
        // A failed iconv_open leaves nothing to close.
        if (opened()) iconv_close(converter_);
    }
    // NOLINTNEXTLINE(*-reinterpret-cast,performance-no-int-to-ptr): iconv_open fails as (iconv_t)-1
    bool opened() const { return converter_ != reinterpret_cast<iconv_t>(-1); }

    // The byte of one character, or none where glibc says the code page lacks it or drops the
    // character without a byte (as it does the tag characters from U+E0000).
    std::optional<unsigned char> byteOf(const std::string& utf8) const {
        // iconv takes a pointer to non-const characters, so it works on a copy.
        std::string in = utf8;
        // Larger than the one byte expected, so that output of more than one byte would be noticed
        // below.
        std::array<char, 8> out{};
        char* inAt = in.data();
        std::size_t inLeft = in.size();
        char* outAt = out.data();
        std::size_t outLeft = out.size();
        // Returns the converter to its initial state, so one call's failure cannot affect the next
        // character.
        iconv(converter_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(converter_, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1)) {
            // EILSEQ means that the character has no byte. Another error, such as EINVAL for an
            // incomplete sequence, would point to bad input from the test itself.
            EXPECT_EQ(errno, EILSEQ) << utf8;
            return std::nullopt;
        }
        // iconv lowers outLeft by what it wrote: 8 - 7 = 1 for an encodable character.
        const std::size_t written = out.size() - outLeft;
        EXPECT_LE(written, 1U) << utf8;
        if (written == 0) return std::nullopt;
        return static_cast<unsigned char>(out[0]);
    }

private:
    iconv_t converter_;
};

// Every code point, against glibc: the same byte, or no byte where glibc has none.
TEST(Cp1252Table, AgreesWithGlibcForEveryCodePoint) {
    const GlibcCp1252 glibc;
    if (!glibc.opened()) GTEST_SKIP() << "glibc's iconv has no WINDOWS-1252 (gconv modules)";
    std::size_t encodable = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;  // surrogates are no characters
        const std::string utf8 = utf8Of(c);
        const std::optional<unsigned char> expected = glibc.byteOf(utf8);
        // Fatal, so a wrong table stops at the first code point that differs instead of reporting
        // thousands.
        ASSERT_EQ(cp1252ByteOf(c), expected) << "U+" << std::hex << static_cast<unsigned>(c);
        // Tests whether a byte exists, not its value: U+0000 maps to byte 0 and is still counted.
        if (!expected) continue;
        ++encodable;
        EXPECT_EQ(utf8ToCp1252(utf8), std::string(1, static_cast<char>(*expected)));
    }
    // Also shows that the comparison did not pass merely because both sides had no byte.
    EXPECT_EQ(encodable, 251U);  // 256 bytes less the five unused positions
}

}  // namespace
}  // namespace zcod
