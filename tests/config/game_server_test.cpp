// A real id Tech 3 dedicated server executes saved files; every cvar a file sets must then
// hold the value the record gave it. The server runs offline, in a network namespace of its
// own, with a temporary home, loads no map, prints its cvars and quits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config_writer.h"
#include "config/cp1252.h"
#include "tests/config/temp_dir.h"

namespace zcod {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;
using Args = std::vector<std::string>;
using Names = std::set<std::string>;
using Cvars = std::map<std::string, std::string>;  // lower-case name -> bytes

const NumberFormat kPlain{".", ""};
constexpr const char* kEngine = ZCOD_GAME_SERVER;
constexpr const char* kGameData = ZCOD_GAME_DATA;  // fs_basepath; the game folder is baseoa
constexpr const char* kGameFolder = "baseoa";
constexpr const char* kProbeMark = "zcod-probe ";

// Call of Duty's own cvars, which id Tech 3 lacks: written without "set", the dedicated
// server runs them as nothing and says nothing (only a client prints "Unknown command").
const Names kUnknownToEngine{"scr_friendlyfire", "sv_gamespy"};

// Registered by the engine with CVAR_LATCH: a new value waits ("latched") for the next map
// start, which this test never reaches; the latched value is the one the map will run with.
const Names kLatched{"g_gametype", "net_ip", "net_port", "sv_maxclients"};

// What the default record sets, keyed by cvar: the reference file's values.
Cvars defaultCvars() {
    Cvars cvars{
        {"sv_hostname", "Call of Duty Server"},
        {"scr_motd", "Wellcome to My Server"},
        {"net_ip", "999.999.999.999"},
        {"net_port", "28960"},
        {"g_gametype", "bel"},
        {"rconpassword", "Changeme"},
        {"sv_maxclients", "32"},
        {"sv_privateclients", "4"},
        {"sv_privatepassword", "Changeme2"},
        {"sv_maxrate", "9000"},
        {"sv_pure", "1"},
        {"sv_gamespy", "1"},
        {"scr_allow_vote", "1"},
        {"scr_friendlyfire", "0"},
        {"g_teamkillwarn", "3"},
        {"g_teamkillkick", "3"},
        {"sv_invulnerabletime", "3"},
        {"g_teamswitchdelay", "10"},
        {"scr_forcerespawn", "1"},
        {"scr_drawfriend", "1"},
        {"g_forceteamspectate", "0"},
        {"developer", "0"},
        {"scr_bel_alivepointtime", "10"},
        {"scr_bel_scorelimit", "50"},
        {"scr_bel_timelimit", "20"},
        {"scr_dm_scorelimit", "80"},
        {"scr_dm_timelimit", "20"},
        {"scr_re_graceperiod", "20"},
        {"scr_re_roundlength", "3"},
        {"scr_re_roundlimit", "7"},
        {"scr_re_scorelimit", "5"},
        {"scr_re_showcarrier", "0"},
        {"scr_re_timelimit", "0"},
        {"scr_sd_graceperiod", "20"},
        {"scr_sd_roundlength", "3"},
        {"scr_sd_roundlimit", "7"},
        {"scr_sd_scorelimit", "5"},
        {"scr_sd_timelimit", "0"},
        {"scr_tdm_scorelimit", "150"},
        {"scr_tdm_timelimit", "20"},
        {"sv_maprotation",
         "gametype bel map mp_brecourt gametype bel map mp_carentan gametype bel map mp_chateau "
         "gametype bel map mp_dawnville gametype bel map mp_depot gametype bel map mp_harbor "
         "gametype bel map mp_hurtgen gametype bel map mp_pavlov gametype bel map mp_powcamp "
         "gametype bel map mp_railyard gametype bel map mp_rocket gametype bel map mp_ship "},
    };
    for (const char* weapon : {"bar", "bren", "enfield", "kar98k", "kar98ksniper", "m1carbine",
                               "m1garand", "mp40", "mp44", "nagant", "nagantsniper", "panzerfaust",
                               "ppsh", "springfield", "sten", "thompson"}) {
        cvars.emplace(std::string("scr_allow_") + weapon, "1");
    }
    return cvars;
}

// An edited record and the values the server must hold where they differ from the defaults.
struct Record {
    const char* name;
    void (*edit)(ServerSettings&);
    const char* previousCode;  // GameTypeCode before the save
    Cvars changes;
};

void PrintTo(const Record& r, std::ostream* os) {
    *os << r.name;
}

void checkOnly(ServerSettings& s, std::initializer_list<std::size_t> maps) {
    s.MapInRotation.fill(false);
    for (const std::size_t i : maps) s.MapInRotation[i] = true;
}

const std::vector<Record>& records() {
    static const std::vector<Record> records{
        {"Defaults", [](ServerSettings&) {}, "", {}},
        // Inside quotes every space is kept (the writer refuses them in the unquoted lines,
        // which the engine's tokenizer cuts into words: see ServerCutTest).
        {"Spaces",
         [](ServerSettings& s) {
             s.HostName = "  Call  of  Duty  ";
             s.MessageOfTheDay = " Wellcome ";
             s.RconPassword = "change me ";
             s.PrivatePassword = "  ";
             s.TeamKillWarning = " 3 ";
         },
         "",
         {{"sv_hostname", "  Call  of  Duty  "},
          {"scr_motd", " Wellcome "},
          {"rconpassword", "change me "},
          {"sv_privatepassword", "  "},
          {"g_teamkillwarn", " 3 "}}},
        // Inside quotes every byte of the code page is kept.
        {"Windows1252Letters",
         [](ServerSettings& s) {
             s.HostName = "Café ß €";
             s.MessageOfTheDay = "Grüße – Straße";
             s.PrivatePassword = "Ørsted";
             s.MaxRate = "9000€";
             s.BelTimeLimit = "ÿ";
         },
         "",
         {{"sv_hostname", "Caf\xE9 \xDF \x80"},
          {"scr_motd",
           "Gr\xFC\xDF"
           "e \x96 Stra\xDF"
           "e"},
          {"sv_privatepassword", "\xD8rsted"},
          {"sv_maxrate", "9000\x80"},
          {"scr_bel_timelimit", "\xFF"}}},
        // Inside quotes a semicolon starts no command: the cvars hold these whole. (The lines
        // the server info lists may hold none: see ServerInfoTest.)
        {"SemicolonsInQuotes",
         [](ServerSettings& s) {
             s.MessageOfTheDay = "x;set sv_hostname hacked;";
             s.TeamKillKick = "4; quit";
             s.RconPassword = ";";
         },
         "",
         {{"scr_motd", "x;set sv_hostname hacked;"},
          {"g_teamkillkick", "4; quit"},
          {"rconpassword", ";"}}},
        // "set NAME" with no value prints the cvar instead of setting it, so an empty address
        // or port leaves the engine's own default in place.
        {"EmptyTexts",
         [](ServerSettings& s) {
             s.HostName.clear();
             s.ServerIp.clear();
             s.Port.clear();
             s.MaxClients.clear();
             s.PrivatePassword.clear();
             s.MaxRate.clear();
         },
         "",
         {{"sv_hostname", ""},
          {"net_ip", "0.0.0.0"},
          {"net_port", "27960"},
          {"sv_maxclients", ""},
          {"sv_privatepassword", ""},
          {"sv_maxrate", ""}}},
        {"SwitchesFlipped",
         [](ServerSettings& s) {
             s.Pure = false;
             s.GameSpy = false;
             s.AllowVoting = false;
             s.FriendlyFire = true;
             s.ForcedRespawn = false;
             s.TeamIcons = false;
             s.KillCamOn = true;
             s.DeveloperOn = true;
             s.WeaponAllowed[0] = false;
             s.WeaponAllowed[15] = false;
         },
         "",
         {{"sv_pure", "0"},
          {"sv_gamespy", "0"},
          {"scr_allow_vote", "0"},
          {"scr_friendlyfire", "1"},
          {"scr_forcerespawn", "0"},
          {"scr_drawfriend", "0"},
          {"g_forceteamspectate", "1"},
          {"developer", "1"},
          {"scr_allow_bar", "0"},
          {"scr_allow_thompson", "0"}}},
        {"SearchAndDestroyTwoMaps",
         [](ServerSettings& s) {
             s.GameType = "Search and Destroy";
             checkOnly(s, {1, 11});
         },
         "",
         {{"g_gametype", "sd"},
          {"sv_maprotation", "gametype sd map mp_carentan gametype sd map mp_ship "}}},
        {"UnmatchedFirstSaveNoMaps",
         [](ServerSettings& s) {
             s.GameType = "deathmatch";
             checkOnly(s, {});
         },
         "",
         {{"g_gametype", ""}, {"sv_maprotation", ""}}},
        {"UnmatchedKeepsLastCode",
         [](ServerSettings& s) {
             s.GameType = "Capture the Flag";
             checkOnly(s, {0, 5});
         },
         "tdm",
         {{"g_gametype", "tdm"},
          {"sv_maprotation", "gametype tdm map mp_brecourt gametype tdm map mp_harbor "}}},
    };
    return records;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string join(const Names& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

// Runs a program found on PATH, stdin empty, stdout and stderr into logPath; its exit status,
// or -1 when it could not start or did not exit.
int runProgram(Args args, const std::string& logPath) {
    std::vector<char*> argv(args.size() + 1, nullptr);
    std::transform(args.begin(), args.end(), argv.begin(), [](std::string& a) { return a.data(); });
    SpawnActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(actions.get(), 1, logPath.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_adddup2(actions.get(), 1, 2);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The command prefix that cuts a program off every network: a new network namespace as root,
// or inside a new user namespace elsewhere; nothing when neither is permitted.
std::optional<Args> offlineCommand(const TempDir& dir) {
    for (Args prefix : {Args{"unshare", "-n"}, Args{"unshare", "-r", "-n"}}) {
        Args probe = prefix;
        probe.emplace_back("true");
        if (runProgram(probe, dir / "unshare.log") == 0) return prefix;
    }
    return std::nullopt;
}

// Console commands run after the saved file: every cvar with its flags, each cvar the file
// sets by name (which shows a latched value), the command names, then quit.
std::string probeScript(const Cvars& expected) {
    std::string script = std::string("echo ") + kProbeMark + "serverinfo\nserverinfo\n";
    script += std::string("echo ") + kProbeMark + "cvarlist\ncvarlist\n";
    script += std::string("echo ") + kProbeMark + "queries\n";
    for (const auto& entry : expected) script += entry.first + "\n";
    script += std::string("echo ") + kProbeMark + "cmdlist\ncmdlist\n";
    script += std::string("echo ") + kProbeMark + "end\nquit\n";
    return script;
}

struct Cvar {
    std::string flags;
    std::string value;
    std::optional<std::string> latched;

    const std::string& held() const { return latched ? *latched : value; }
};

struct EngineView {
    bool finished = false;  // the probe ran to its end
    std::map<std::string, Cvar> cvars;
    Names commands;
    Cvars serverInfo;  // what a running server lists itself with; empty without a map
    Names dropped;     // cvars it warned it cannot put in its server or system info
};

// The text between prefix and a closing quote that ends the line.
std::optional<std::string> quotedAfter(const std::string& line, const std::string& prefix) {
    if (line.size() <= prefix.size() || line.compare(0, prefix.size(), prefix) != 0 ||
        line.back() != '"') {
        return std::nullopt;
    }
    return line.substr(prefix.size(), line.size() - prefix.size() - 1);
}

// A cvarlist row: nine flag columns, a space, the name, a space, the value in quotes.
void readCvarRow(const std::string& line, EngineView& view) {
    constexpr std::size_t kNameColumn = 10;
    const std::size_t nameEnd = line.find(' ', kNameColumn);
    if (line.size() <= kNameColumn || line[kNameColumn - 1] != ' ' || nameEnd == kNameColumn ||
        nameEnd == std::string::npos) {
        return;
    }
    const auto value = quotedAfter(line.substr(nameEnd), " \"");
    if (!value) return;
    const std::string name = lower(line.substr(kNameColumn, nameEnd - kNameColumn));
    view.cvars[name] = Cvar{line.substr(0, kNameColumn - 1), *value, std::nullopt};
}

// A query prints '"name" is:"value^7"...', then 'latched: "value"' when one waits.
void readQueryLine(const std::string& line, std::string& current, EngineView& view) {
    const std::size_t is = line.find("\" is:\"");
    if (line.rfind('"', 0) == 0 && is != std::string::npos) {
        current = lower(line.substr(1, is - 1));
        return;
    }
    const auto latched = quotedAfter(line, "latched: \"");
    const auto cvar = view.cvars.find(current);
    if (latched && cvar != view.cvars.end()) cvar->second.latched = *latched;
}

// A serverinfo row: the key, padded with spaces to 20 columns (or one space), the value.
void readServerInfoRow(const std::string& line, EngineView& view) {
    const std::size_t keyEnd = line.find(' ');
    if (keyEnd == 0 || keyEnd == std::string::npos || line.rfind("Server info", 0) == 0) return;
    const std::size_t valueStart = line.find_first_not_of(' ', keyEnd);
    const std::string value = valueStart == std::string::npos ? "" : line.substr(valueStart);
    view.serverInfo[lower(line.substr(0, keyEnd))] = value;
}

// '^3Can't use keys or values with a ';': sv_maxRate = 9000;x': the cvar left out of an info
// string, wherever in the log.
void readDroppedWarning(const std::string& line, EngineView& view) {
    const std::size_t warning = line.find("Can't use keys or values with a ");
    const std::size_t name = line.find(": ", warning);
    const std::size_t nameEnd = line.find(" = ", name);
    if (warning == std::string::npos || name == std::string::npos || nameEnd == std::string::npos) {
        return;
    }
    view.dropped.insert(lower(line.substr(name + 2, nameEnd - name - 2)));
}

EngineView readLog(const std::string& log) {
    EngineView view;
    std::istringstream in(log);
    std::string section;
    std::string current;
    for (std::string line; std::getline(in, line);) {
        readDroppedWarning(line, view);
        if (line.rfind(kProbeMark, 0) == 0) {
            section = line.substr(std::string(kProbeMark).size());
            view.finished = section == "end";
        } else if (section == "cvarlist") {
            readCvarRow(line, view);
        } else if (section == "queries") {
            readQueryLine(line, current, view);
        } else if (section == "cmdlist") {
            view.commands.insert(lower(line));
        } else if (section == "serverinfo") {
            readServerInfoRow(line, view);
        }
    }
    return view;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(std::filesystem::exists(kEngine))
            << kEngine << " is missing: install ioquake3-server and openarena-server";
        ASSERT_TRUE(std::filesystem::exists(std::string(kGameData) + "/" + kGameFolder))
            << kGameData << "/" << kGameFolder << " is missing: install openarena-server";
        offline = offlineCommand(dir);
        if (!offline) {
            GTEST_SKIP() << "unshare may make no network namespace here, as root or in a user "
                            "namespace: "
                         << readBytes(dir / "unshare.log");
        }
    }

    // Runs the engine on the two files in the home's game folder, with the commands between
    // them; its log.
    std::string runEngine(const std::string& home, const Args& between = {}) const {
        Args args{"timeout", "-k", "5", "30"};
        args.insert(args.end(), offline->begin(), offline->end());
        args.insert(args.end(),
                    {kEngine, "+set", "dedicated", "1", "+set", "com_basegame", kGameFolder, "+set",
                     "fs_basepath", kGameData, "+set", "fs_homepath", home, "+exec", "server.cfg"});
        args.insert(args.end(), between.begin(), between.end());
        args.insert(args.end(), {"+exec", "probe.cfg"});
        const int status = runProgram(args, dir / "engine.log");
        std::string log = readBytes(dir / "engine.log");
        EXPECT_EQ(status, 0) << "engine exit status\n" << log;
        return log;
    }

    TempDir dir;
    std::optional<Args> offline;
};

class GameServerTest : public EngineTest, public ::testing::WithParamInterface<Record> {};

TEST_P(GameServerTest, HoldsEveryValueTheFileSets) {
    const Record& record = GetParam();
    const std::string home = dir / "home";
    const std::string game = home + "/" + kGameFolder;
    ASSERT_TRUE(std::filesystem::create_directories(game));

    ServerSettings settings;
    ApplyDefaults(settings);
    record.edit(settings);
    std::string code = record.previousCode;
    const WriteResult written = WriteServerConfig(game + "/server.cfg", settings, code, kPlain);
    ASSERT_TRUE(written.ok) << written.reason;

    Cvars expected = defaultCvars();
    for (const auto& [name, value] : record.changes) {
        ASSERT_TRUE(expected.contains(name)) << "no such line: " << name;
        expected[name] = value;
    }
    writeBytes(game + "/probe.cfg", probeScript(expected));

    const std::string log = runEngine(home);
    const EngineView view = readLog(log);
    ASSERT_TRUE(view.finished) << "the probe did not run to its end\n" << log;

    Names unknown;
    Names latched;
    Names commands;
    for (const auto& [name, value] : expected) {
        if (view.commands.contains(name)) commands.insert(name);
        const auto cvar = view.cvars.find(name);
        if (cvar == view.cvars.end()) {
            unknown.insert(name);
            continue;
        }
        if (cvar->second.flags.find('L') != std::string::npos) latched.insert(name);
        EXPECT_EQ(cvar->second.held(), value) << name;
    }
    std::cout << "lines the engine does not know: " << join(unknown) << "\n";
    EXPECT_EQ(unknown, kUnknownToEngine);
    EXPECT_EQ(latched, kLatched);
    EXPECT_EQ(commands, Names{}) << "lines the engine runs as commands, not cvars";
}

INSTANTIATE_TEST_SUITE_P(Records, GameServerTest, ::testing::ValuesIn(records()),
                         [](const ::testing::TestParamInfo<Record>& info) {
                             return std::string(info.param.name);
                         });

// A value the server would cut or leave out of its server info, or a near miss it keeps.
struct Cut {
    const char* name;
    std::string ServerSettings::*field;
    std::string value;
    std::string cvar;        // the cvar of the value's line
    std::string held;        // what the engine holds once it has run the line as typed
    bool listed = true;      // the server info lists the host name
    bool skipsRest = false;  // the lines after it are not run
    bool refused = false;    // the writer refuses the value
};

void PrintTo(const Cut& c, std::ostream* os) {
    *os << c.name;
}

// The default file with the field's value put in as typed, as if nothing were refused.
std::string fileAsTyped(const Cut& cut) {
    constexpr std::string_view kMark = "ZCODMARK";
    ServerSettings settings;
    ApplyDefaults(settings);
    settings.*cut.field = kMark;
    std::string text = renderServerConfig(settings, "", kPlain).text;
    text.replace(text.find(kMark), kMark.size(), utf8ToCp1252(cut.value));
    return text;
}

class ServerCutTest : public EngineTest, public ::testing::WithParamInterface<Cut> {};

// The engine is shown the value as typed: what it holds, whether it lists the server under its
// name and whether it runs the rest of the file decides whether the writer must refuse it.
TEST_P(ServerCutTest, RefusesWhatTheServerWouldCutOrDrop) {
    const Cut& cut = GetParam();
    const std::string home = dir / "home";
    const std::string game = home + "/" + kGameFolder;
    ASSERT_TRUE(std::filesystem::create_directories(game));

    writeBytes(game + "/server.cfg", fileAsTyped(cut));
    Cvars queried = defaultCvars();
    writeBytes(game + "/probe.cfg", probeScript(queried));
    // "*/" ends a comment "/*" opened, so that the map and the probe still run; a map makes the
    // server build its server info.
    const std::string log = runEngine(home, {"+echo", "*/", "+map", "aggressor"});
    const EngineView view = readLog(log);
    ASSERT_TRUE(view.finished) << "the probe did not run to its end\n" << log;
    ASSERT_TRUE(view.serverInfo.contains("mapname")) << "no map ran\n" << log;

    const auto held = view.cvars.find(cut.cvar);
    ASSERT_NE(held, view.cvars.end()) << cut.cvar;
    EXPECT_EQ(held->second.held(), cut.held);
    EXPECT_EQ(view.serverInfo.contains("sv_hostname"), cut.listed) << log;
    EXPECT_EQ(view.dropped.contains("sv_hostname"), !cut.listed);
    // Line 17, a few lines on: "/*" skips it (the engine skips up to 1023 bytes of a comment
    // that "*/" closes, and all that follows when nothing closes it).
    const auto password = view.cvars.find("rconpassword");
    const bool ranLater = password != view.cvars.end() && password->second.held() == "Changeme";
    EXPECT_EQ(!ranLater, cut.skipsRest);

    ServerSettings settings;
    ApplyDefaults(settings);
    settings.*cut.field = cut.value;
    std::string code;
    const WriteResult written = WriteServerConfig(game + "/saved.cfg", settings, code, kPlain);
    std::cout << cut.name << ": engine holds " << cut.cvar << " \"" << held->second.held()
              << "\", lists the host name: " << view.serverInfo.contains("sv_hostname")
              << ", runs line 17: " << ranLater
              << "; writer: " << (written.ok ? "writes it" : written.reason) << "\n";
    EXPECT_EQ(!written.ok, cut.refused) << written.reason;
    EXPECT_EQ(std::filesystem::exists(game + "/saved.cfg"), !cut.refused);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ServerCutTest,
    ::testing::Values(Cut{"LineCommentInIp", &ServerSettings::ServerIp, "192.0.2.1//x", "net_ip",
                          "192.0.2.1", true, false, true},
                      Cut{"BlockCommentInIp", &ServerSettings::ServerIp, "192.0.2.1/*x", "net_ip",
                          "192.0.2.1", true, true, true},
                      Cut{"LineCommentInPort", &ServerSettings::Port, "28960//x", "net_port",
                          "28960", true, false, true},
                      Cut{"BlockCommentInPort", &ServerSettings::Port, "28960/*x", "net_port",
                          "28960", true, true, true},
                      // The tokenizer ends a word at a byte up to the space and, comparing
                      // signed chars, at every byte from 0x80 up as well.
                      Cut{"TrailingSpaceInIp", &ServerSettings::ServerIp, "192.0.2.1 ", "net_ip",
                          "192.0.2.1", true, false, true},
                      Cut{"SpaceInPort", &ServerSettings::Port, "28 960", "net_port", "28 960",
                          true, false, true},
                      Cut{"HighByteInPort", &ServerSettings::Port,
                          "2896\xC3\xA9"
                          "0",
                          "net_port", "2896 0", true, false, true},
                      Cut{"SemicolonInHostName", &ServerSettings::HostName, "My;Server",
                          "sv_hostname", "My;Server", false, false, true},
                      Cut{"BackslashInHostName", &ServerSettings::HostName, "My\\Server",
                          "sv_hostname", "My\\Server", false, false, true},
                      // Near misses the server keeps whole, and the writer with it.
                      Cut{"SlashInIp", &ServerSettings::ServerIp, "192.0.2.1/x*", "net_ip",
                          "192.0.2.1/x*"},
                      Cut{"SlashInPort", &ServerSettings::Port, "28960/", "net_port", "28960/"},
                      Cut{"CommentsInQuotedHostName", &ServerSettings::HostName, "My//Server/*x",
                          "sv_hostname", "My//Server/*x"},
                      Cut{"SemicolonInMotd", &ServerSettings::MessageOfTheDay, "Hi;there\\",
                          "scr_motd", "Hi;there\\"}),
    [](const auto& info) { return std::string(info.param.name); });

// The cvar each text field's line sets, lower case: the line that changes when the field does.
std::map<std::string, std::string> cvarOfEachTextField() {
    ServerSettings settings;
    ApplyDefaults(settings);
    const std::string before = renderServerConfig(settings, "", kPlain).text;
    std::map<std::string, std::string> cvars;
    for (const SettingsField& field : settingsFieldTable()) {
        if (field.kind != FieldKind::Text) continue;
        ServerSettings changed = settings;
        textOf(changed, field) = "4321";
        const std::string after = renderServerConfig(changed, "", kPlain).text;
        const auto [at, ignored] = std::mismatch(before.begin(), before.end(), after.begin());
        if (at == before.end()) continue;  // a field that writes no line of its own
        const std::size_t lineStart =
            before.rfind('\n', static_cast<std::size_t>(at - before.begin()));
        std::string line = before.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
        if (line.rfind("set ", 0) == 0) line.erase(0, 4);
        cvars[std::string(field.control)] = lower(line.substr(0, line.find(' ')));
    }
    return cvars;
}

// The default file with the character and an "x" at the end of every quoted value.
std::string fileWithEveryQuotedValueHolding(char mark) {
    ServerSettings settings;
    ApplyDefaults(settings);
    std::string text = renderServerConfig(settings, "", kPlain).text;
    for (std::size_t at = text.find("\"\r\n"); at != std::string::npos;
         at = text.find("\"\r\n", at + 4)) {
        text.insert(at, std::string{mark, 'x'});
    }
    return text;
}

class ServerInfoTest : public EngineTest, public ::testing::WithParamInterface<char> {};

// The engine runs a file where every quoted value holds the character, before a map starts
// and builds its server info; the writer must refuse the character in exactly the text fields
// whose lines the engine then leaves out of its server or system info.
TEST_P(ServerInfoTest, RefusesTheCharacterWhereTheEngineDropsTheValue) {
    const char mark = GetParam();
    const std::string home = dir / "home";
    const std::string game = home + "/" + kGameFolder;
    ASSERT_TRUE(std::filesystem::create_directories(game));
    writeBytes(game + "/server.cfg", fileWithEveryQuotedValueHolding(mark));
    writeBytes(game + "/probe.cfg", probeScript(defaultCvars()));
    const std::string log = runEngine(home, {"+map", "aggressor"});
    const EngineView view = readLog(log);
    ASSERT_TRUE(view.finished) << "the probe did not run to its end\n" << log;
    ASSERT_TRUE(view.serverInfo.contains("mapname")) << "no map ran\n" << log;
    std::cout << "lines the engine leaves out of its info strings with '" << mark
              << "': " << join(view.dropped) << "\n";

    for (const auto& [control, cvar] : cvarOfEachTextField()) {
        if (cvar == "net_ip" || cvar == "net_port") continue;  // unquoted: ';' ends the command
        ServerSettings settings;
        ApplyDefaults(settings);
        textOf(settings, *findField(control)) = std::string("a") + mark + "b";
        const RenderResult rendered = renderServerConfig(settings, "", kPlain);
        EXPECT_EQ(!rendered.outcome.ok, view.dropped.contains(cvar))
            << control << " (" << cvar << "): " << rendered.outcome.reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Characters, ServerInfoTest, ::testing::Values(';', '\\'),
                         [](const auto& info) {
                             return std::string(info.param == ';' ? "Semicolon" : "Backslash");
                         });

// The pieces random texts are made of: what people type, and now and then one that the file
// or the engine cannot take as typed.
const std::vector<std::string> kTypedPieces{"a",      "Z",      "k",      "0",      "7",
                                            "9",      ".",      "-",      "_",      " ",
                                            "\u00e9", "\u20ac", "\u00df", "\u00ff", "\u2019"};
const std::vector<std::string> kRiskyPieces{
    ";", "\\", "\"", "/", "*", "\t", "\u0141", "\u4e2d", "\U0001F600", "\u06f3", "e\u0301"};

std::string randomText(std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> length(0, 5);
    std::bernoulli_distribution risky(1.0 / 12);
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) {
        const std::vector<std::string>& pieces = risky(random) ? kRiskyPieces : kTypedPieces;
        text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    }
    return text;
}

// What the engine must hold for a typed value: its bytes in the code page, or the typed text
// itself where the code page cannot hold it, which no written file can then match.
std::string heldAsTyped(const std::string& typed) {
    for (std::string_view rest = typed; !rest.empty();) {
        const Utf8Character c = firstCharacter(rest);
        if (!c.codePoint || !cp1252ByteOf(*c.codePoint)) return typed;
        rest.remove_prefix(c.length);
    }
    return utf8ToCp1252(typed);
}

// Records with three text fields typed at random: every record the writer writes holds, in
// the engine, what was typed; the others are refused.
TEST_F(EngineTest, RandomRecordsHoldWhatWasTyped) {
    constexpr int kRecords = 40;
    constexpr unsigned kSeed = 2026;
    // The same records on every run, so that a difference can be looked into.
    std::mt19937 random(kSeed);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
    const std::map<std::string, std::string> cvars = cvarOfEachTextField();
    std::vector<std::string> controls;
    controls.reserve(cvars.size());
    std::transform(cvars.begin(), cvars.end(), std::back_inserter(controls),
                   [](const auto& entry) { return entry.first; });
    std::uniform_int_distribution<std::size_t> pick(0, controls.size() - 1);
    const Cvars engineDefaults{{"net_ip", "0.0.0.0"}, {"net_port", "27960"}};

    int written = 0;
    int differing = 0;
    for (int n = 0; n < kRecords; ++n) {
        ServerSettings settings;
        ApplyDefaults(settings);
        Cvars expected = defaultCvars();
        for (int k = 0; k < 3; ++k) {
            const std::string& control = controls[pick(random)];
            const std::string typed = randomText(random);
            textOf(settings, *findField(control)) = typed;
            const std::string& cvar = cvars.at(control);
            expected[cvar] = typed.empty() && engineDefaults.contains(cvar)
                                 ? engineDefaults.at(cvar)
                                 : heldAsTyped(typed);
        }
        const std::string home = dir / ("home" + std::to_string(n));
        const std::string game = home + "/" + kGameFolder;
        ASSERT_TRUE(std::filesystem::create_directories(game));
        std::string code;
        if (!WriteServerConfig(game + "/server.cfg", settings, code, kPlain).ok) continue;
        ++written;
        writeBytes(game + "/probe.cfg", probeScript(expected));
        const std::string log = runEngine(home);
        const EngineView view = readLog(log);
        ASSERT_TRUE(view.finished) << "the probe did not run to its end\n" << log;
        Names wrong;
        for (const auto& [name, value] : expected) {
            const auto cvar = view.cvars.find(name);
            if (cvar != view.cvars.end() && cvar->second.held() != value) wrong.insert(name);
        }
        if (wrong.empty()) continue;
        ++differing;
        ADD_FAILURE() << "record " << n << ": the engine holds other values of " << join(wrong);
    }
    std::cout << "random records: " << written << " of " << kRecords << " written, " << differing
              << " of them differ from what the engine holds\n";
    EXPECT_GE(written, kRecords / 4) << "too few records written to tell";
}

}  // namespace
}  // namespace zcod
