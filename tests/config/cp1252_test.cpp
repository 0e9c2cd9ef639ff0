#include "config/cp1252.h"

#include <gtest/gtest.h>

#include <string>

namespace zcod {
namespace {

struct EncodingCase {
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

}  // namespace
}  // namespace zcod
