/*
 * Holds the rendering and saving of a server config to exact bytes, line numbers, refusal texts
 * and returned values. Tests typically start from a fresh default record, change one or two
 * values, then render in memory or save into a temporary folder and compare CR LF lines by their
 * 1-based number, so moving a line in the output means changing the numbers here. The game type
 * code is state that travels between calls: it goes in as the previous code and comes out
 * resolved. The save tests pin one order: compute the rate, check the values, open the file, and
 * then hand back the new code.
 */
#include "config/config_writer.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/cp1252.h"
#include "config/max_rate.h"
#include "config/value_rules.h"
#include "tests/config/temp_dir.h"

namespace zcod {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;
using Strings = std::vector<std::string>;

// Every render, save and rate computation here gets this same format, so the expected numbers,
// such as 6016, are written with no grouping mark.
const NumberFormat kPlain{".", ""};

// A new record for each case, so a change made for one case cannot leak into the next and any
// difference in the output comes from that case's own edit.
ServerSettings defaults() {
    ServerSettings s;
    ApplyDefaults(s);
    return s;
}

// Reads the expected bytes from the test data folder, whose path the build must define as
// ZCOD_TEST_DATA_DIR. The file is compared byte for byte, so an editor that turns its CR LF into
// LF breaks the tests.
std::string golden() {
    return readBytes(std::string(ZCOD_TEST_DATA_DIR) + "/default.cfg");
}

// The lines of a file without their CR LF; the last CR LF must end the text.
Strings linesOf(const std::string& text) {
    // Empty text gives no lines. For "a\r\nb\r\n" the ends are found at 1 and 4, which gives "a"
    // and "b"; start then reaches 6, the size, and the loop stops.
    Strings lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            // Records a failure but lets the caller go on with the lines found so far. The break
            // is needed: npos + 2 wraps round to 1, so the loop would start over and never end.
            ADD_FAILURE() << "text after the last CR LF: " << text.substr(start);
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Line n (1-based) of the rendered file.
std::string lineOf(const RenderResult& r, std::size_t n) {
    const Strings lines = linesOf(r.text);
    // A number past the end gives a marker text instead of an out-of-range read, so the comparison
    // fails with a readable message. For n = 0 the subtraction wraps to the largest size_t and
    // takes the same way out.
    return n - 1 < lines.size() ? lines[n - 1] : "<no line " + std::to_string(n) + ">";
}

// Renders in memory without a path. An empty previousCode stands for a run in which no game type
// has matched yet.
RenderResult render(const ServerSettings& s, const std::string& previousCode = "") {
    return renderServerConfig(s, previousCode, kPlain);
}

// Gives a reference into s, so assigning to the result edits the record. The control name must
// exist in the field table, because the pointer from findField is dereferenced unchecked.
std::string& text(ServerSettings& s, std::string_view control) {
    return textOf(s, *findField(control));
}

// The empty-reference check comes first so that a missing data file is reported as such and not as
// a long text difference. The default record has Auto Rate off, hence no returned rate.
TEST(RenderServerConfig, DefaultsGiveTheReferenceFile) {
    const std::string reference = golden();
    ASSERT_FALSE(reference.empty()) << "missing " << ZCOD_TEST_DATA_DIR << "/default.cfg";
    const RenderResult r = render(defaults());
    ASSERT_TRUE(r.outcome.ok) << r.outcome.reason;
    EXPECT_EQ(r.text, reference);
    EXPECT_EQ(linesOf(r.text).size(), 113U);
    EXPECT_EQ(r.gameTypeCode, "bel");
    EXPECT_FALSE(r.outcome.maxRate.has_value());
}

// The same bytes must arrive on disk through the real save, and the matched code must land in the
// caller's string. The folder listing shows that no helper file stays beside the target.
TEST(WriteServerConfig, DefaultsWriteTheReferenceFile) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "server.cfg";
    std::string code;
    const WriteResult r = WriteServerConfig(path, defaults(), code, kPlain);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_TRUE(r.reason.empty());
    EXPECT_EQ(readBytes(path), golden());
    EXPECT_EQ(code, "bel");
    EXPECT_EQ(dir.entries(), Strings{"server.cfg"});
}

// One run of saves: an unmatched game type keeps the code of the last match.
TEST(RenderServerConfig, GameTypeCarriesOverFromTheLastMatch) {
    struct Save {
        std::string gameType;
        std::string code;
    };
    // The rows depend on their order, since each one starts from the code the row before left
    // behind. "deathmatch" and "Deathmatch " match nothing, so the match is exact in case and
    // blanks: the latter keeps "tdm", and "Deathmatch" then gives "dm".
    const std::vector<Save> saves{
        {"deathmatch", ""},  // no match yet: empty code
        {"Search and Destroy", "sd"},
        {"Capture the Flag", "sd"},
        {"deathmatch", "sd"},
        {"Team Deathmatch", "tdm"},
        {"Deathmatch ", "tdm"},
        {"Deathmatch", "dm"},
        {"", "dm"},
        {"Retrieval", "re"},
        {"Behind Enemy Lines", "bel"},
    };
    std::string code;
    for (const Save& save : saves) {
        SCOPED_TRACE("game type \"" + save.gameType + "\"");
        ServerSettings s = defaults();
        s.GameType = save.gameType;
        s.MapInRotation.fill(false);
        s.MapInRotation[0] = true;
        const RenderResult r = render(s, code);
        ASSERT_TRUE(r.outcome.ok) << r.outcome.reason;
        EXPECT_EQ(lineOf(r, 14), "set g_gametype \"" + save.code + "\"");
        EXPECT_EQ(lineOf(r, 113),
                  "set sv_maprotation \"gametype " + save.code + " map mp_brecourt \"");
        EXPECT_EQ(r.gameTypeCode, save.code);
        // Feeds the resolved code into the next save, as a caller that keeps it between saves
        // would.
        code = r.gameTypeCode;
    }
}

TEST(RenderServerConfig, MapRotationFollowsTheCheckedMaps) {
    struct Case {
        std::vector<std::size_t> maps;  // MapTable rows checked
        std::string gameType;
        std::string line;
    };
    // Each entry ends with a blank, so a filled rotation has one before its closing quote, while
    // no maps give an empty pair of quotes. Without a matched game type the code is empty and two
    // blanks stand after "gametype".
    const std::vector<Case> cases{
        {{}, "Search and Destroy", "set sv_maprotation \"\""},
        {{1, 11},
         "Search and Destroy",
         "set sv_maprotation \"gametype sd map mp_carentan gametype sd map mp_ship \""},
        {{11, 0},
         "unknown",
         "set sv_maprotation \"gametype  map mp_brecourt gametype  map mp_ship \""},
    };
    for (const Case& c : cases) {
        ServerSettings s = defaults();
        s.GameType = c.gameType;
        s.MapInRotation.fill(false);
        // The row numbers only set flags, so their order is lost: {11, 0} still gives mp_brecourt
        // before mp_ship, as the rotation follows the table.
        for (const std::size_t i : c.maps) s.MapInRotation[i] = true;
        const RenderResult r = render(s);
        ASSERT_TRUE(r.outcome.ok) << r.outcome.reason;
        EXPECT_EQ(lineOf(r, 113), c.line);
    }
}

// Every box changes its own line and no other; checked is "1", Kill Cam and Developer too.
TEST(RenderServerConfig, EachCheckBoxSetsItsOwnLine) {
    struct Box {
        std::string control;
        std::size_t line;
    };
    // Pairs each control with the 1-based line it writes. These numbers belong to the layout of
    // the reference file and must move with it.
    std::vector<Box> boxes{{"Check22", 31}, {"Check21", 34}, {"Check20", 39}, {"Check19", 42},
                           {"Check18", 55}, {"Check17", 58}, {"Check37", 61}, {"Check36", 64}};
    for (std::size_t i = 0; i < WeaponTable.size(); ++i) {
        boxes.push_back({std::string(WeaponTable[i].checkBox), 95 + i});
    }
    const Strings base = linesOf(render(defaults()).text);
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.control);
        ServerSettings s = defaults();
        bool& flag = flagOf(s, *findField(box.control));
        // Flipping instead of setting makes the case work whatever the default is; the expected
        // digit is read from the same flag afterwards.
        flag = !flag;
        const Strings lines = linesOf(render(s).text);
        ASSERT_EQ(lines.size(), base.size());
        for (std::size_t n = 1; n <= lines.size(); ++n) {
            if (n != box.line) {
                EXPECT_EQ(lines[n - 1], base[n - 1]) << "line " << n;
                continue;
            }
            // Keeps the text up to the first quote, for instance "set name " of "set name \"0\"",
            // and puts the new digit behind it, so the variable name need not be repeated in this
            // test.
            const std::string fixed = base[n - 1].substr(0, base[n - 1].find('"'));
            EXPECT_EQ(lines[n - 1], fixed + (flag ? "\"1\"" : "\"0\""));
        }
    }
}

TEST(RenderServerConfig, TextsAreWrittenExactly) {
    struct Case {
        std::string control;
        std::string value;
        std::size_t line;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"Text5", "", 10, "set net_ip "},
        {"Text32", "", 11, "set net_port "},
        {"Text26", "", 6, "set sv_hostname \"\""},
        {"Text26", "  A B\tC  ", 6, "set sv_hostname \"  A B\tC  \""},
        // Only the server-info lines refuse ";" and "\"; comments are cut only unquoted.
        {"Text27", R"( A;B\C )", 7, R"(set scr_motd " A;B\C ")"},
        {"Text4", R"(pass;word\)", 24, R"(sv_privatepassword "pass;word\")"},
        {"Text26", "My//Server/*x", 6, "set sv_hostname \"My//Server/*x\""},
        {"Text5", "192.0.2.1/x*", 10, "set net_ip 192.0.2.1/x*"},
        {"Text32", "28960/", 11, "set net_port 28960/"},
        {"Text2", R"(pass;word\)", 17, R"(set rconpassword "pass;word\")"},
        // Every character of the code page is written as its byte; inside quotes, the server
        // keeps every byte.
        {"Text27",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xC5\xB8\xE2\x80\x9C\xC2\xA0\xC3\xBF",
         7,
         "set scr_motd \"Gr\xFC\xDF"
         "e \x80 \x9F\x93\xA0\xFF\""},
        {"Text1", "32 ", 20, "set sv_maxclients \"32 \""},
        {"Text1", "lots", 20, "set sv_maxclients \"lots\""},
        {"Text20", "x", 68, "set scr_bel_scorelimit \"x\""},
        {"Text23", "99", 92, "set scr_tdm_timelimit \"99\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control + " = \"" + c.value + "\"");
        ServerSettings s = defaults();
        text(s, c.control) = c.value;
        const RenderResult r = render(s);
        ASSERT_TRUE(r.outcome.ok) << r.outcome.reason;
        EXPECT_EQ(lineOf(r, c.line), c.expected);
    }
}

TEST(RenderServerConfig, AutoRateWritesTheComputedRate) {
    ServerSettings s = defaults();
    s.AutoRate = true;
    s.MaxRate = "stale \"text\"";  // not written, so not refused
    const RenderResult r = render(s);
    ASSERT_TRUE(r.outcome.ok) << r.outcome.reason;
    EXPECT_EQ(lineOf(r, 28), "sv_maxrate \"6016\"");
    EXPECT_EQ(r.outcome.maxRate, std::optional<std::string>("6016"));
}

TEST(RenderServerConfig, WithoutAutoRateTheTypedRateIsWritten) {
    ServerSettings s = defaults();
    // A typed rate is passed on as text: it need not be a number to be written.
    s.MaxRate = "fast";
    s.MaxClients = "0";  // would make a computed rate fail
    const RenderResult r = render(s);
    ASSERT_TRUE(r.outcome.ok) << r.outcome.reason;
    EXPECT_EQ(lineOf(r, 28), "sv_maxrate \"fast\"");
    EXPECT_FALSE(r.outcome.maxRate.has_value());
}

// The Game Type text is never written, only its code.
TEST(RenderServerConfig, GameTypeTextIsNotChecked) {
    ServerSettings s = defaults();
    s.GameType = "dm\"\r\n;";
    const RenderResult r = render(s, "re");
    ASSERT_TRUE(r.outcome.ok) << r.outcome.reason;
    EXPECT_EQ(lineOf(r, 14), "set g_gametype \"re\"");
}

// The server variable of a line: the word before its value ("sv_hostname" of "set sv_hostname
// ...").
std::string variableOf(const std::string& line) {
    // rfind with position 0 tests for a leading "set ", which some lines lack: "sv_maxrate
    // \"6016\"" gives "sv_maxrate", just as "set net_port 1" gives "net_port". A line without a
    // blank comes back whole.
    std::string rest = line.rfind("set ", 0) == 0 ? line.substr(4) : line;
    return rest.substr(0, rest.find(' '));
}

// Each description names the variable of the line that its control actually changes.
TEST(SettingsFieldTable, DescriptionNamesTheLineItsControlWrites) {
    const Strings defaultLines = linesOf(render(defaults()).text);
    // Changes one field at a time and collects the variables of the lines that differ from the
    // default file, so the description is compared with real output and not with a second table.
    for (const SettingsField& f : settingsFieldTable()) {
        ServerSettings s = defaults();
        if (f.kind == FieldKind::Check) {
            flagOf(s, f) = !flagOf(s, f);
        } else {
            // Both values must differ from the defaults or no line would change. The combo box
            // needs a text that matches a game type, since an unmatched one would not bring a new
            // code of its own.
            textOf(s, f) = f.kind == FieldKind::Combo ? "Deathmatch" : "4321";
        }
        const Strings changed = linesOf(render(s).text);
        ASSERT_EQ(changed.size(), defaultLines.size()) << f.control;
        Strings variables;
        for (std::size_t i = 0; i < changed.size(); ++i) {
            if (changed[i] != defaultLines[i]) variables.push_back(variableOf(changed[i]));
        }
        // A map box also names the map it takes out of the rotation.
        for (const MapEntry& map : MapTable) {
            // The blanks on both sides keep a map name from matching as the beginning of a longer
            // one. Since each entry missing from the last line must be named by the description,
            // the check relies on the defaults having all maps checked: the one missing is then
            // the map this box took out.
            const std::string entry = " map " + std::string(map.mapName) + " ";
            if (f.maps == nullptr || changed.back().find(entry) != std::string::npos) continue;
            EXPECT_NE(fieldDescription(f).find(map.mapName), std::string::npos) << f.control;
        }
        const std::string description = fieldDescription(f);
        EXPECT_FALSE(f.words.empty()) << f.control;
        // Upstream Bandwidth only feeds Auto Rate: it writes no line of its own.
        if (f.control == "Text7") {
            // Leaves the loop before the count below, which expects at least one changed line from
            // each remaining field.
            EXPECT_TRUE(variables.empty());
            EXPECT_NE(description.find("Written nowhere"), std::string::npos);
            continue;
        }
        // The game type also changes the codes of the rotation, two lines further on.
        ASSERT_EQ(variables.size(), f.kind == FieldKind::Combo ? 2U : 1U) << f.control;
        EXPECT_NE(description.find(variables.front()), std::string::npos)
            << f.control << " writes " << variables.front() << " but says: " << description;
    }
}

// One value that must stop a save. The name becomes the suffix of the test's name, so it has to be
// unique and made of letters and digits; reason is the whole expected message, compared for
// equality.
struct Refusal {
    const char* name;
    std::string control;
    std::string value;
    std::string reason;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

// Each parameter gets its own folder. A fatal failure in SetUp makes GoogleTest skip the test
// body, so the body can take the folder for granted.
class RefusedValueTest : public ::testing::TestWithParam<Refusal> {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    TempDir dir;
};

// Nothing is written, an old file stays, and GameTypeCode keeps its value.
TEST_P(RefusedValueTest, WritesNothing) {
    const Refusal& c = GetParam();
    ServerSettings s = defaults();
    // This game type would resolve to "dm", so finding "sd" afterwards shows that the refused save
    // did not hand back its code.
    s.GameType = "Deathmatch";
    text(s, c.control) = c.value;
    const std::string existing = dir / "old.cfg";
    writeBytes(existing, "old");
    // Tries a target that exists and one that does not: the first must keep its bytes and the
    // second must not appear in the folder.
    for (const std::string& path : {existing, dir / "new.cfg"}) {
        std::string code = "sd";
        const WriteResult r = WriteServerConfig(path, s, code, kPlain);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.field, c.control);
        EXPECT_EQ(code, "sd");
    }
    EXPECT_EQ(readBytes(existing), "old");
    EXPECT_EQ(dir.entries(), Strings{"old.cfg"});
}

// The messages are pinned word for word, so a change of wording has to be made here too. The NUL
// case passes a length of 3 because a plain C string would end at the NUL, and its literal is
// split because "\02" would be read as one octal escape. The \xC3\xA9 case shows that fitting the
// code page is not enough for an unquoted line, although a quoted one may hold such letters.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedValueTest,
    ::testing::Values(
        Refusal{"QuoteInHostName", "Text26", "My \"Best\" Server",
                "The value of \"Server Host Name:\" holds a double quote (\"), which the "
                "server would read as the end or start of a quoted text, not as part of the "
                "value."},
        Refusal{"LineFeedInMotd", "Text27", "Hello\nset rconpassword x",
                "The value of \"Message of the Day:\" holds a line break, which would split the "
                "line."},
        Refusal{"CarriageReturnInPassword", "Text2", "pw\r",
                "The value of \"Rcon Password:\" holds a line break, which would split the line."},
        Refusal{"NulInMaxClients", "Text1",
                std::string("3\0"
                            "2",
                            3),
                "The value of \"Maximum Clients:\" holds a NUL character, where the server "
                "would stop reading the file."},
        Refusal{"SemicolonInIp", "Text5", "192.0.2.1;quit",
                "The value of \"Server IP:\" holds a semicolon (;), which would start another "
                "console command."},
        Refusal{"SemicolonInPort", "Text32", "28960;",
                "The value of \"Port:\" holds a semicolon (;), which would start another console "
                "command."},
        Refusal{"CommentInIp", "Text5", "192.0.2.1//x",
                "The value of \"Server IP:\" holds \"//\", where the server would cut the value "
                "off as a comment."},
        Refusal{"BlockCommentInPort", "Text32", "28960/*",
                "The value of \"Port:\" holds \"/*\", which would make the server skip the rest "
                "of the file as a comment, up to a \"*/\" if one follows."},
        Refusal{"SemicolonInHostName", "Text26", "My;Server",
                "The value of \"Server Host Name:\" holds a semicolon (;), which the server "
                "cannot put in its server info: server browsers would miss the value."},
        Refusal{"BackslashInHostName", "Text26", "My\\Server",
                "The value of \"Server Host Name:\" holds a backslash (\\), which the server "
                "cannot put in its server info: server browsers would miss the value."},
        Refusal{"SemicolonInMaxClients", "Text1", "32;x",
                "The value of \"Maximum Clients:\" holds a semicolon (;), which the server "
                "cannot put in its server info: server browsers would miss the value."},
        Refusal{"BackslashInPrivateClients", "Text3", "4\\x",
                "The value of \"Private Clients:\" holds a backslash (\\), which the server "
                "cannot put in its server info: server browsers would miss the value."},
        Refusal{"SemicolonInTypedMaxRate", "Text6", "9000;y",
                "The value of \"Max Rate:\" holds a semicolon (;), which the server cannot put "
                "in its server info: server browsers would miss the value."},
        Refusal{"PolishLetterInHostName", "Text26", "\xC5\x81\xC3\xB3\x64\xC5\xBA Server",
                "The value of \"Server Host Name:\" holds \"\xC5\x81\" (U+0141), a character the "
                "file's code page, Windows-1252, cannot hold."},
        Refusal{"EmojiInMotd", "Text27", "Hi \xF0\x9F\x98\x80",
                "The value of \"Message of the Day:\" holds \"\xF0\x9F\x98\x80\" (U+1F600), a "
                "character the file's code page, Windows-1252, cannot hold."},
        // Composed in the window; a record filled otherwise names the accent.
        Refusal{"CombiningAccentInMotd", "Text27", "e\xCC\x81",
                "The value of \"Message of the Day:\" holds \"\xCC\x81\" (U+0301), a character "
                "the file's code page, Windows-1252, cannot hold."},
        Refusal{"C1ControlInPassword", "Text2", "pw\xC2\x81",
                "The value of \"Rcon Password:\" holds \"\xC2\x81\" (U+0081), a character the "
                "file's code page, Windows-1252, cannot hold."},
        Refusal{"BrokenUtf8InPassword", "Text2", "pw\xC3",
                "The value of \"Rcon Password:\" holds bytes that are not UTF-8 text."},
        Refusal{"PersianDigitsInMaxClients", "Text1", "\xDB\xB3\xDB\xB2",
                "The value of \"Maximum Clients:\" holds \"\xDB\xB3\" (U+06F3), a digit the "
                "server would not read: use the digits 0-9."},
        Refusal{"ArabicIndicDigitInScoreLimit", "Text20", "5\xD9\xA0",
                "The value of \"Score Limit:\" under \"Behind Enemy Lines\" holds \"\xD9\xA0\" "
                "(U+0660), a digit the server would not read: use the digits 0-9."},
        Refusal{"TrailingSpaceInIp", "Text5", "1.2.3.4 ",
                "The value of \"Server IP:\" holds a space: the server drops blanks at the ends "
                "of the value and keeps one for each run of them inside, so the value would not "
                "reach it as typed, or not as one word."},
        Refusal{"TabInPort", "Text32", "\t28960",
                "The value of \"Port:\" holds a control character (U+0009), which the server "
                "would read as a blank: the server drops blanks at the ends of the value and "
                "keeps one for each run of them inside, so the value would not reach it as "
                "typed, or not as one word."},
        Refusal{"HighByteInPort", "Text32", "2896\xC3\xA9",
                "The value of \"Port:\" holds \"\xC3\xA9\" (U+00E9), which the server would "
                "read as a blank: the server drops blanks at the ends of the value and keeps one "
                "for each run of them inside, so the value would not reach it as typed, or not as "
                "one word."},
        Refusal{"QuoteInUnquotedIp", "Text5", "\"192.0.2.1",
                "The value of \"Server IP:\" holds a double quote (\"), which the server would "
                "read as the end or start of a quoted text, not as part of the value."},
        Refusal{"QuoteInGroupField", "Text20", "5\"0",
                "The value of \"Score Limit:\" under \"Behind Enemy Lines\" holds a double quote "
                "(\"), which the server would read as the end or start of a quoted text, not as "
                "part of the value."},
        Refusal{"QuoteInTypedMaxRate", "Text6", "90\"00",
                "The value of \"Max Rate:\" holds a double quote (\"), which the server would "
                "read as the end or start of a quoted text, not as part of the value."}),
    [](const auto& info) { return std::string(info.param.name); });

// The line of the rendered file that holds value, or empty.
std::string lineHolding(const RenderResult& r, const std::string& value) {
    const Strings lines = linesOf(r.text);
    // The value is UTF-8 but the rendered text is in the code page, so it is converted before the
    // search; an accented letter would otherwise never be found. The first line that contains it
    // wins, so callers pass values long enough to be unmistakable.
    const auto line = std::find_if(lines.begin(), lines.end(), [&value](const std::string& l) {
        return l.find(utf8ToCp1252(value)) != std::string::npos;
    });
    return line == lines.end() ? std::string() : *line;
}

// Every text field that writes a line takes its longest value, in letters of one code-page
// byte each, whatever their UTF-8 length, and is refused one character more, with the box
// and its room named. A line at its longest fits what the engine reads as one command.
TEST(LengthLimit, EachLineHoldsItsLongestValueAndNoMore) {
    // Counts the fields that were really measured. The check after the loop fails if the table
    // offered none, when the loop alone would pass without testing anything.
    std::size_t lines = 0;
    for (const SettingsField& f : settingsFieldTable()) {
        if (f.kind != FieldKind::Text) continue;
        // An empty result means the field writes no line and so has no limit; Text7 is the one
        // field allowed to give it.
        const std::optional<std::size_t> longest = longestValue(f.text);
        if (!longest) {
            EXPECT_EQ(f.control, "Text7") << "only Upstream Bandwidth writes no line";
            continue;
        }
        ++lines;
        // The second letter takes two bytes in UTF-8 but one in the code page. A limit counted in
        // UTF-8 bytes would pass with "x" and refuse the accented value at half its length.
        for (const std::string letter : {"x", "\u00e9"}) {
            SCOPED_TRACE(std::string(f.control) + " in " + letter);
            // A single letter is tried first: where the letter itself is refused, the longer
            // values would fail for that reason and say nothing about length.
            ServerSettings one = defaults();
            textOf(one, f) = letter;
            if (!render(one).outcome.ok) continue;  // no letter beyond ASCII in Server IP, Port
            std::string value;
            // Appends letter by letter because one letter may be two bytes, which the string
            // constructor that repeats a char cannot build.
            for (std::size_t i = 0; i < *longest; ++i) value += letter;
            ServerSettings s = defaults();
            textOf(s, f) = value;
            const RenderResult fits = render(s);
            ASSERT_TRUE(fits.outcome.ok) << fits.outcome.reason;
            EXPECT_LE(lineHolding(fits, value).size(), kCommandBytes);
            // One letter above the limit must be refused, which together with the passing value
            // before it pins the limit exactly.
            textOf(s, f) = value + letter;
            const RenderResult over = render(s);
            EXPECT_FALSE(over.outcome.ok);
            EXPECT_EQ(over.outcome.field, f.control);
            // A result of 0 means that the reason starts with this text. The rest is left open
            // because it differs between lines in the server info and lines bound by the command
            // size.
            EXPECT_EQ(over.outcome.reason.find("The value of " + fieldDisplayName(f) + " holds " +
                                               std::to_string(*longest + 1) +
                                               " characters; it can hold " +
                                               std::to_string(*longest) + ", as the server "),
                      0U)
                << over.outcome.reason;
        }
    }
    EXPECT_GT(lines, 0U);
}

// Outside the server info a value fills its line up to what the engine reads as one
// command, quotes included; in it, the box's own room is shorter and its reason says so.
TEST(LengthLimit, LinesOutsideTheServerInfoFillTheCommand) {
    // Takes a pointer to a member, fills that text to its limit and returns the rendered line
    // without its CR LF, so the size counts the variable name, blanks, quotes and value.
    const auto lineAtLongest = [](std::string ServerSettings::*text) {
        ServerSettings s = defaults();
        s.*text = std::string(*longestValue(text), 'x');
        return lineHolding(render(s), s.*text);
    };
    EXPECT_EQ(lineAtLongest(&ServerSettings::MessageOfTheDay).size(), kCommandBytes);
    EXPECT_EQ(lineAtLongest(&ServerSettings::ServerIp).size(), kCommandBytes);
    EXPECT_EQ(lineAtLongest(&ServerSettings::PrivatePassword).size(), kCommandBytes);
    // Worked out from the line: "set scr_motd " takes 13 bytes and the two quotes 2, so 1008
    // characters make a line of 1023, which the first check above requires to equal kCommandBytes.
    EXPECT_EQ(*longestValue(&ServerSettings::MessageOfTheDay), 1008U);
    for (std::string ServerSettings::*text :
         {&ServerSettings::HostName, &ServerSettings::MaxClients, &ServerSettings::PrivateClients,
          &ServerSettings::MaxRate}) {
        ServerSettings s = defaults();
        // One character over the limit is enough to bring out the reason. The digit is acceptable
        // in all four boxes, so length is the only cause for refusal; Auto Rate stays off, so the
        // typed Max Rate is looked at too.
        s.*text = std::string(*longestValue(text) + 1, '1');
        const RenderResult r = render(s);
        EXPECT_NE(r.outcome.reason.find("room for it in its server info"), std::string::npos)
            << r.outcome.reason;
    }
}

// Ordinary lengths save as before.
TEST(LengthLimit, OrdinaryLengthsSave) {
    ServerSettings s = defaults();
    s.HostName = std::string(64, 'h');
    // Far below the 1008 characters that this line can hold.
    s.MessageOfTheDay = std::string(200, 'm');
    const RenderResult r = render(s);
    EXPECT_TRUE(r.outcome.ok) << r.outcome.reason;
}

// A computed rate is held to the room of the Max Rate box that shows it.
TEST(LengthLimit, ComputedRateTooLongForTheServerInfoIsRefused) {
    ServerSettings s = defaults();
    s.AutoRate = true;
    s.MaxClients = "1";
    // With one client the rate is an eighth of this bandwidth. If the room were 3, "8000" would
    // give "1000", one digit too many. The refusal names Text6, the box that shows the rate, and
    // still returns the computed text.
    s.UpstreamBandwidth = "8" + std::string(*longestValue(&ServerSettings::MaxRate), '0');
    const RenderResult r = render(s);
    EXPECT_FALSE(r.outcome.ok);
    EXPECT_EQ(r.outcome.field, "Text6");
    EXPECT_EQ(r.outcome.maxRate, "1" + std::string(*longestValue(&ServerSettings::MaxRate), '0'));
    // Dropping one zero makes the rate a digit shorter, in the example "800" giving "100", which
    // just fits.
    s.UpstreamBandwidth.pop_back();
    EXPECT_TRUE(render(s).outcome.ok);
}

// Every digit of the Arabic-Indic and Persian sets is named as a digit, with the way out.
TEST(RefusedDigits, EveryNativeDigitIsNamed) {
    // Starts from the zero of each set; the ten digits of a set follow one another, so adding 0 to
    // 9 reaches them all.
    for (const char32_t zero : {U'\u0660', U'\u06F0'}) {
        for (char32_t digit = zero; digit < zero + 10; ++digit) {
            // Encodes the digit as two UTF-8 bytes, the form for U+0080 to U+07FF. U+0660 gives
            // 0xC0 | 0x19 = 0xD9 and 0x80 | 0x20 = 0xA0.
            const std::string utf8{static_cast<char>(0xC0 | (digit >> 6)),
                                   static_cast<char>(0x80 | (digit & 0x3F))};
            ServerSettings s = defaults();
            s.MaxClients = utf8;
            const std::string reason = render(s).outcome.reason;
            // Both sets lie in U+0660 to U+06F9, so the common start "(U+06" serves for every
            // digit.
            EXPECT_NE(reason.find("\"" + utf8 + "\" (U+06"), std::string::npos) << reason;
            EXPECT_NE(reason.find("a digit the server would not read: use the digits 0-9."),
                      std::string::npos)
                << reason;
        }
    }
}

// Folder events since the watch began or was last read: "open NAME", "create NAME" (the
// folder itself opened shows as "open ").
class FolderWatch {
public:
    // Non-blocking mode lets events() stop once the queue is empty instead of waiting for the next
    // event. If the watch cannot be added, the descriptor is closed and set to -1, so ok() reports
    // it and the destructor does not close it a second time.
    explicit FolderWatch(const std::string& folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CREATE) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    // The object owns its descriptor; a copy would close the same number twice.
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    ~FolderWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    // Reading takes the events out of the queue, so each call returns what happened since the one
    // before, even though the method is const.
    Strings events() const {
        Strings events;
        alignas(inotify_event) std::array<char, 4096> buffer{};
        ssize_t n = 0;
        while ((n = ::read(fd_, buffer.data(), buffer.size())) > 0) {
            // One read can bring several events of different lengths, packed one after the other,
            // so the position moves by each event's own size.
            for (ssize_t at = 0; at < n;) {
                inotify_event event{};
                std::memcpy(&event, buffer.data() + at, sizeof event);
                const char* name = buffer.data() + at + sizeof event;
                // The name is padded with NUL bytes up to event.len, and building from a C string
                // stops at the first of them. A length of 0 means the folder itself, and no name
                // may be read then.
                const std::string named = event.len > 0 ? std::string(name) : std::string();
                // The watch asks for opens and creations, so an event without the create bit is
                // taken as an open.
                events.push_back(((event.mask & IN_CREATE) != 0 ? "create " : "open ") + named);
                // The padding counts as well: on Linux "server.cfg" with its NUL takes 11 bytes,
                // is padded to 16 and, with the 16-byte header, moves the position by 32.
                at += static_cast<ssize_t>(sizeof event + event.len);
            }
        }
        return events;
    }

private:
    int fd_ = -1;
};

// No clients makes the computation fail, and Auto Rate has to be on for the rate to be computed at
// all.
void failMaxRate(ServerSettings& s) {
    s.AutoRate = true;
    s.MaxClients = "0";
}
// The port is written without quotes, so the semicolon is refused. The rate is untouched, which
// keeps this failure apart from the one above.
void refusePort(ServerSettings& s) {
    s.Port = "1;2";
}

// These are beginnings, compared as prefixes, because the rest varies with the system's error text
// or with the value refused.
constexpr std::string_view kOpenFailure = "Could not write";
constexpr std::string_view kMaxRateFailure = "The max rate could not be computed: ";
constexpr std::string_view kRefusal = "The value of \"Port:\"";

// One order for every failure: values and the max rate are checked before the file is opened,
// then the file is opened; only a file that opened takes the resolved GameTypeCode.
TEST(WriteServerConfig, GameTypeCodeAfterFailures) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string locked = dir / "locked.cfg";
    writeBytes(locked, "old");
    // Takes away write permission so that opening fails. This relies on running as an ordinary
    // user, since root may write to such a file.
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    struct Case {
        const char* name;
        std::string path;
        std::function<void(ServerSettings&)> edit;
        std::string code;
        std::string_view reasonStart;
    };
    // The code column tells whether the file was opened: "sd" means the save failed before or at
    // the open. /dev/full opens but fails each write for lack of space, so the new code "tdm" is
    // handed back although the save fails.
    const std::vector<Case> cases{
        {"missing folder", dir / "missing/server.cfg", [](ServerSettings&) {}, "sd", kOpenFailure},
        {"read-only file", locked, [](ServerSettings&) {}, "sd", kOpenFailure},
        {"device full", "/dev/full", [](ServerSettings&) {}, "tdm", kOpenFailure},
        {"max rate", dir / "rate.cfg", failMaxRate, "sd", kMaxRateFailure},
        {"refused value", dir / "refused.cfg", refusePort, "sd", kRefusal},
        // Checked first, the values speak for themselves whatever the target.
        {"read-only file and max rate", locked, failMaxRate, "sd", kMaxRateFailure},
        {"read-only file and refused value", locked, refusePort, "sd", kRefusal},
        {"missing folder and max rate", dir / "missing/server.cfg", failMaxRate, "sd",
         kMaxRateFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Skips the case on systems that do not have this device.
        if (c.path == "/dev/full" && !std::filesystem::exists(c.path)) continue;
        ServerSettings s = defaults();
        // Resolves to "tdm", which differs from the starting "sd", so a code that was handed back
        // can be told from one that was left alone.
        s.GameType = "Team Deathmatch";
        c.edit(s);
        std::string code = "sd";
        const WriteResult r = WriteServerConfig(c.path, s, code, kPlain);
        EXPECT_EQ(code, c.code);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.reason.rfind(c.reasonStart, 0), 0U) << r.reason;
    }
    EXPECT_EQ(readBytes(locked), "old");
    // Neither rate.cfg nor refused.cfg may exist, which shows that those checks ended the save
    // before a file was created.
    EXPECT_EQ(dir.entries(), Strings{"locked.cfg"});
}

// A refused value or a failed max rate never opens the target nor makes a file beside it;
// inotify sees every open in the folder, as it sees the save that goes through.
TEST(WriteServerConfig, ChecksBeforeOpeningTheFile) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "server.cfg";
    writeBytes(path, "old");
    // The watch begins after the old file is written, so that write leaves no events for the first
    // check to trip over.
    const FolderWatch watch(dir.path());
    ASSERT_TRUE(watch.ok());
    for (const auto& edit : {failMaxRate, refusePort}) {
        ServerSettings s = defaults();
        edit(s);
        std::string code = "sd";
        const WriteResult r = WriteServerConfig(path, s, code, kPlain);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(code, "sd");
        // Asks for no event of either kind: no open of the target and no new file under another
        // name. The call also empties the queue for the next round.
        EXPECT_EQ(watch.events(), Strings{});
    }
    std::string code;
    // Shows that the empty lists above mean something: the same watch must report the target's
    // open when a save goes through.
    ASSERT_TRUE(WriteServerConfig(path, defaults(), code, kPlain).ok);
    const Strings events = watch.events();
    EXPECT_NE(std::find(events.begin(), events.end(), "open server.cfg"), events.end())
        << ::testing::PrintToString(events);
}

// The rate is computed before any value is checked: with Auto Rate it comes back whenever it
// can be computed, wherever the refused value stands, and a refusal speaks before a failed rate.
TEST(WriteServerConfig, MaxRateComesBeforeEveryCheck) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    struct Case {
        const char* name;
        std::function<void(ServerSettings&)> edit;
        std::optional<std::string> maxRate;
        std::string_view reasonStart;
        std::string field;
    };
    const std::vector<Case> cases{
        {"refused before the rate's line",
         [](ServerSettings& s) { s.HostName = "\xC5\x81\xC3\xB3\x64\xC5\xBA"; }, "6016",
         "The value of \"Server Host Name:\"", "Text26"},
        {"refused after it", [](ServerSettings& s) { s.BelScoreLimit = "5\""; }, "6016",
         "The value of \"Score Limit:\"", "Text20"},
        {"refused Maximum Clients, which the rate reads as 0",
         [](ServerSettings& s) { s.MaxClients = "\xDB\xB3\xDB\xB2"; }, std::nullopt,
         "The value of \"Maximum Clients:\" holds \"\xDB\xB3\"", "Text1"},
        {"refused value and a bandwidth that is no number",
         [](ServerSettings& s) {
             s.Port = "28960 ";
             s.UpstreamBandwidth = "fast";
         },
         std::nullopt, "The value of \"Port:\"", "Text32"},
        {"the rate alone", [](ServerSettings& s) { s.MaxClients = "0"; }, std::nullopt,
         kMaxRateFailure, "Text1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerSettings s = defaults();
        // Switched on before the edit, since without it no rate would be computed or returned.
        s.AutoRate = true;
        c.edit(s);
        std::string code;
        const WriteResult r = WriteServerConfig(dir / "server.cfg", s, code, kPlain);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.maxRate, c.maxRate);
        EXPECT_EQ(r.reason.rfind(c.reasonStart, 0), 0U) << r.reason;
        EXPECT_EQ(r.field, c.field);
    }
    // All cases aim at the same path in an empty folder, so one listing at the end proves that
    // none of them created the file.
    EXPECT_EQ(dir.entries(), Strings{});
}

TEST(WriteServerConfig, MaxRateFailureLeavesTheOldFile) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "server.cfg";
    writeBytes(path, "old");
    ServerSettings s = defaults();
    s.AutoRate = true;
    s.MaxClients = "0";
    // Computes the rate directly to get its reason, so the test pins how the writer wraps that
    // text without repeating its wording.
    const MaxRateResult rate = ComputeMaxRate(s.UpstreamBandwidth, s.MaxClients, kPlain);
    ASSERT_FALSE(rate.ok());
    ASSERT_FALSE(rate.reason.empty());
    std::string code;
    const WriteResult r = WriteServerConfig(path, s, code, kPlain);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "The max rate could not be computed: " + rate.reason);
    EXPECT_EQ(r.field, "Text1");  // the reason names Maximum Clients
    EXPECT_FALSE(r.maxRate.has_value());
    // The default game type would resolve to "bel", so the empty string shows that no code was
    // handed back.
    EXPECT_EQ(code, "");  // failed before the file was opened
    EXPECT_EQ(readBytes(path), "old");
    EXPECT_EQ(dir.entries(), Strings{"server.cfg"});
}

// The computed rate comes back even when only the file's opening fails.
TEST(WriteServerConfig, ComputedRateReturnsOnAFailedWrite) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ServerSettings s = defaults();
    // The folder in the path does not exist, so the values and the rate pass and the open is the
    // first step to fail.
    s.AutoRate = true;
    std::string code;
    const std::string path = dir / "missing/server.cfg";
    const WriteResult r = WriteServerConfig(path, s, code, kPlain);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "Could not write the file: No such file or directory.");
    // The caller can still show the rate although nothing was saved, while the code stays empty
    // because the file never opened.
    EXPECT_EQ(r.maxRate, std::optional<std::string>("6016"));
    EXPECT_EQ(code, "");
}

}  // namespace
}  // namespace zcod
