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
#include "config/value_rules.h"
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

// Starts a program found on PATH, stdin empty, stdout and stderr into logPath; its process, or
// -1 when it could not start.
pid_t startProgram(Args args, const std::string& logPath) {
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
    return pid;
}

// The exit status of a started program, or -1 when it did not start or did not exit.
int exitStatusOf(pid_t pid) {
    if (pid < 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runProgram(Args args, const std::string& logPath) {
    return exitStatusOf(startProgram(std::move(args), logPath));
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
    Cvars serverInfo;       // what a running server lists itself with; empty without a map
    Names dropped;          // cvars it warned it cannot put in its server or system info
    bool infoFull = false;  // it warned that an info string ran out of room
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
    if (keyEnd == 0 || keyEnd == std::string::npos || line.rfind("Server info", 0) == 0 ||
        line.rfind("Info string", 0) == 0) {
        return;
    }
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
        if (line.find("Info string length exceeded") != std::string::npos) view.infoFull = true;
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
        return runEngines({home}, between).front();
    }

    // Runs the engine in each home as runEngine does, a few at a time; their logs.
    std::vector<std::string> runEngines(const std::vector<std::string>& homes,
                                        const Args& between = {}) const {
        constexpr std::size_t kAtOnce = 6;
        std::vector<std::string> logs;
        for (std::size_t first = 0; first < homes.size(); first += kAtOnce) {
            const std::size_t end = std::min(homes.size(), first + kAtOnce);
            std::vector<pid_t> engines;
            for (std::size_t i = first; i < end; ++i) {
                engines.push_back(startProgram(engineArgs(homes[i], between), homes[i] + ".log"));
            }
            for (std::size_t i = first; i < end; ++i) {
                const int status = exitStatusOf(engines[i - first]);
                logs.push_back(readBytes(homes[i] + ".log"));
                EXPECT_EQ(status, 0) << "engine exit status\n" << logs.back();
            }
        }
        return logs;
    }

    TempDir dir;
    std::optional<Args> offline;

private:
    Args engineArgs(const std::string& home, const Args& between) const {
        Args args{"timeout", "-k", "5", "30"};
        args.insert(args.end(), offline->begin(), offline->end());
        args.insert(args.end(),
                    {kEngine, "+set", "dedicated", "1", "+set", "com_basegame", kGameFolder, "+set",
                     "fs_basepath", kGameData, "+set", "fs_homepath", home, "+exec", "server.cfg"});
        args.insert(args.end(), between.begin(), between.end());
        args.insert(args.end(), {"+exec", "probe.cfg"});
        return args;
    }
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

// The default file with the fields' values put in as typed, as if nothing were refused.
using TypedValues = std::vector<std::pair<std::string ServerSettings::*, std::string>>;

std::string fileAsTyped(const TypedValues& values) {
    ServerSettings settings;
    ApplyDefaults(settings);
    std::map<std::string, std::string> marks;
    for (const auto& [field, value] : values) {
        const std::string mark = "ZCODMARK" + std::to_string(marks.size()) + "Z";
        settings.*field = mark;
        marks[mark] = value;
    }
    std::string text = renderServerConfig(settings, "", kPlain).text;
    for (const auto& [mark, value] : marks) {
        text.replace(text.find(mark), mark.size(), utf8ToCp1252(value));
    }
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

    writeBytes(game + "/server.cfg", fileAsTyped({{cut.field, cut.value}}));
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
                      // signed chars, at every byte from 0x80 up as well; "set" drops the
                      // blanks at the ends and joins the words with one.
                      Cut{"BlanksAroundIp", &ServerSettings::ServerIp, " \t192.0.2.1", "net_ip",
                          "192.0.2.1", true, false, true},
                      Cut{"RunOfBlanksInPort", &ServerSettings::Port, "28 \t\x01 960", "net_port",
                          "28 960", true, false, true},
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

// Every text field that writes a line, with its field and the cvar of its line.
struct LineField {
    const SettingsField* field;
    std::string cvar;
    std::size_t longest;  // as the writer takes it
};

std::vector<LineField> lineFields() {
    std::vector<LineField> fields;
    for (const auto& [control, cvar] : cvarOfEachTextField()) {
        const SettingsField* field = findField(control);
        fields.push_back({field, cvar, *longestValue(field->text)});
    }
    return fields;
}

// Whether the field's line at its longest value fills all the engine reads as one command:
// a field whose room is the line's, not a shorter one in the server info.
bool fillsTheCommand(const LineField& f) {
    ServerSettings settings;
    ApplyDefaults(settings);
    textOf(settings, *f.field) = std::string(f.longest, 'x');
    const std::string text = renderServerConfig(settings, "", kPlain).text;
    const std::size_t at = text.find(textOf(settings, *f.field));
    const std::size_t start = text.rfind('\n', at) + 1;
    return text.find("\r\n", at) - start == kCommandBytes;
}

// Every field at its longest, as the writer writes it: the engine holds each value whole.
TEST_F(EngineTest, HoldsEveryValueAtItsLongestWhole) {
    const std::string home = dir / "home";
    const std::string game = home + "/" + kGameFolder;
    ASSERT_TRUE(std::filesystem::create_directories(game));
    ServerSettings settings;
    ApplyDefaults(settings);
    Cvars expected = defaultCvars();
    for (const LineField& f : lineFields()) {
        textOf(settings, *f.field) = std::string(f.longest, 'x');
        expected[f.cvar] = textOf(settings, *f.field);
    }
    std::string code;
    const WriteResult written = WriteServerConfig(game + "/server.cfg", settings, code, kPlain);
    ASSERT_TRUE(written.ok) << written.reason;
    writeBytes(game + "/probe.cfg", probeScript(expected));
    const EngineView view = readLog(runEngine(home));
    ASSERT_TRUE(view.finished);
    for (const LineField& f : lineFields()) {
        const auto held = view.cvars.find(f.cvar);
        ASSERT_NE(held, view.cvars.end()) << f.cvar;
        EXPECT_EQ(held->second.held().size(), f.longest) << f.cvar;
        EXPECT_EQ(held->second.held(), expected[f.cvar]) << f.cvar;
    }
}

// Two characters more, written by hand: the engine cuts every value whose room is its line's,
// and the writer refuses each.
TEST_F(EngineTest, CutsEveryLineTwoCharactersOver) {
    const std::string home = dir / "home";
    const std::string game = home + "/" + kGameFolder;
    ASSERT_TRUE(std::filesystem::create_directories(game));
    TypedValues typed;
    std::vector<LineField> filling;
    for (const LineField& f : lineFields()) {
        if (!fillsTheCommand(f)) continue;
        filling.push_back(f);
        typed.emplace_back(f.field->text, std::string(f.longest + 2, 'x'));
    }
    ASSERT_FALSE(filling.empty());
    writeBytes(game + "/server.cfg", fileAsTyped(typed));
    writeBytes(game + "/probe.cfg", probeScript(defaultCvars()));
    const EngineView view = readLog(runEngine(home));
    ASSERT_TRUE(view.finished);
    for (std::size_t i = 0; i < filling.size(); ++i) {
        const auto held = view.cvars.find(filling[i].cvar);
        ASSERT_NE(held, view.cvars.end()) << filling[i].cvar;
        EXPECT_LT(held->second.held().size(), typed[i].second.size()) << filling[i].cvar;
        ServerSettings settings;
        ApplyDefaults(settings);
        settings.*typed[i].first = typed[i].second;
        EXPECT_FALSE(renderServerConfig(settings, "", kPlain).outcome.ok) << filling[i].cvar;
    }
}

// A Message of the Day of 1010 characters, then "quit": by hand, the engine runs the quit
// before the rest of the file; the writer refuses it, so no saved file can.
TEST_F(EngineTest, CommandAfterALongMessageNeverReachesTheEngine) {
    const std::string home = dir / "home";
    const std::string game = home + "/" + kGameFolder;
    ASSERT_TRUE(std::filesystem::create_directories(game));
    const std::string motd = std::string(1010, 'x') + "quit";
    writeBytes(game + "/server.cfg", fileAsTyped({{&ServerSettings::MessageOfTheDay, motd}}));
    writeBytes(game + "/probe.cfg", probeScript(defaultCvars()));
    const EngineView view = readLog(runEngine(home));
    EXPECT_FALSE(view.finished) << "the engine did not quit";
    EXPECT_TRUE(view.cvars.empty());

    ServerSettings settings;
    ApplyDefaults(settings);
    settings.MessageOfTheDay = motd;
    std::string code;
    const WriteResult written = WriteServerConfig(game + "/saved.cfg", settings, code, kPlain);
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.field, "Text27");
    EXPECT_NE(written.reason.find("it can hold 1008"), std::string::npos) << written.reason;
    EXPECT_FALSE(std::filesystem::exists(game + "/saved.cfg"));
}

// Serverinfo keys the engine lists once a map runs, and those it warned it left out.
struct ServerInfoKeys {
    Names listed;
    Names dropped;
};

ServerInfoKeys keysOf(const EngineView& view) {
    ServerInfoKeys keys{{}, view.dropped};
    if (view.infoFull) keys.dropped.insert("(a key past the room)");
    for (const auto& entry : view.serverInfo) keys.listed.insert(entry.first);
    return keys;
}

constexpr std::string_view kTestMap = "aggressor";

// The four server-info boxes at their room, with the longest map name of the rotation and a
// version 32 bytes longer than the engine's own (both stood in for by one more key of that
// many bytes): the engine lists every key it lists for the default file.
TEST_F(EngineTest, ServerInfoKeepsEveryKeyWithItsBoxesFull) {
    ServerSettings settings;
    ApplyDefaults(settings);
    // Digits for the counts and the rate, padded with zeros, so that the engine keeps them.
    for (std::string ServerSettings::*text :
         {&ServerSettings::HostName, &ServerSettings::MaxClients, &ServerSettings::PrivateClients,
          &ServerSettings::MaxRate}) {
        std::string& value = settings.*text;
        const std::size_t room = *longestValue(text);
        ASSERT_LE(value.size(), room);
        value.insert(0, room - value.size(), text == &ServerSettings::HostName ? 'h' : '0');
    }
    const auto* const longestMap = std::max_element(
        MapTable.begin(), MapTable.end(),
        [](const MapEntry& a, const MapEntry& b) { return a.mapName.size() < b.mapName.size(); });
    constexpr std::size_t kLongerVersion = 32;
    const std::string padKey = "zcodroom";
    const std::size_t room = longestMap->mapName.size() - kTestMap.size() + kLongerVersion;
    const std::size_t padKeyBytes = padKey.size() + 2;  // "\zcodroom\" before its value
    ASSERT_GT(room, padKeyBytes);

    ServerSettings defaults;
    ApplyDefaults(defaults);
    std::vector<std::string> homes;
    for (const ServerSettings* record : {&defaults, &settings}) {
        homes.push_back(dir / ("home" + std::to_string(homes.size())));
        const std::string game = homes.back() + "/" + kGameFolder;
        ASSERT_TRUE(std::filesystem::create_directories(game));
        std::string code;
        const WriteResult written = WriteServerConfig(game + "/server.cfg", *record, code, kPlain);
        ASSERT_TRUE(written.ok) << written.reason;
        writeBytes(game + "/probe.cfg", probeScript(defaultCvars()));
    }
    const std::vector<std::string> plain = runEngines({homes[0]}, {"+map", std::string(kTestMap)});
    const std::vector<std::string> full = runEngines(
        {homes[1]},
        {"+sets", padKey, std::string(room - padKeyBytes, 'r'), "+map", std::string(kTestMap)});
    const EngineView plainView = readLog(plain.front());
    const EngineView fullView = readLog(full.front());
    ASSERT_TRUE(plainView.finished && fullView.finished);
    ASSERT_TRUE(plainView.serverInfo.contains("mapname")) << "no map ran\n" << plain.front();
    ServerInfoKeys expected = keysOf(plainView);
    expected.listed.insert(padKey);
    const ServerInfoKeys keys = keysOf(fullView);
    EXPECT_EQ(join(keys.listed), join(expected.listed)) << full.front();
    EXPECT_EQ(join(keys.dropped), join(expected.dropped));
    EXPECT_EQ(fullView.serverInfo.at("sv_hostname"), settings.HostName);
}

// The pieces random texts are made of: what people type, and now and then one that the file
// or the engine cannot take as typed.
const std::vector<std::string> kTypedPieces{"a",      "Z",      "k",      "0",      "7",
                                            "9",      ".",      "-",      "_",      " ",
                                            "\u00e9", "\u20ac", "\u00df", "\u00ff", "\u2019"};
const std::vector<std::string> kRiskyPieces{
    ";", "\\", "\"", "/", "*", "\t", "\u0141", "\u4e2d", "\U0001F600", "\u06f3", "e\u0301"};

// How many characters a random text has: mostly a few, as people type, now and then any
// length up to 1100, or within two of the longest the field's line takes.
std::size_t randomLength(std::mt19937& random, std::size_t longest) {
    constexpr std::size_t kMostDrawn = 1100;
    constexpr int kNearTheLimit = 2;
    const int kind = std::uniform_int_distribution<int>(0, 9)(random);
    if (kind < 6) return std::uniform_int_distribution<std::size_t>(0, 5)(random);
    if (kind < 8) return std::uniform_int_distribution<std::size_t>(0, kMostDrawn)(random);
    const int off = std::uniform_int_distribution<int>(-kNearTheLimit, kNearTheLimit)(random);
    return static_cast<std::size_t>(std::max(0, static_cast<int>(longest) + off));
}

// A text of that many pieces; one in about twelve texts holds a risky piece or more.
std::string randomText(std::mt19937& random, std::size_t length) {
    const double perPiece =
        1.0 / (12.0 * static_cast<double>(std::max<std::size_t>(1, length / 5)));
    std::bernoulli_distribution risky(perPiece);
    std::string text;
    for (std::size_t n = length; n > 0; --n) {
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

// A record of random texts and what the engine must hold once it has run its file.
struct RandomRecord {
    ServerSettings settings;
    Cvars expected;
    std::string home;
};

RandomRecord randomRecord(std::mt19937& random, const std::vector<LineField>& fields,
                          std::string home) {
    const Cvars engineDefaults{{"net_ip", "0.0.0.0"}, {"net_port", "27960"}};
    std::uniform_int_distribution<std::size_t> pick(0, fields.size() - 1);
    RandomRecord record{{}, defaultCvars(), std::move(home)};
    ApplyDefaults(record.settings);
    for (int k = 0; k < 3; ++k) {
        const LineField& f = fields[pick(random)];
        const std::string typed = randomText(random, randomLength(random, f.longest));
        textOf(record.settings, *f.field) = typed;
        record.expected[f.cvar] = typed.empty() && engineDefaults.contains(f.cvar)
                                      ? engineDefaults.at(f.cvar)
                                      : heldAsTyped(typed);
    }
    return record;
}

// The cvars of expected that the engine does not hold as expected, or "the probe" when the
// probe did not run to its end.
Names heldOtherwise(const EngineView& view, const Cvars& expected) {
    if (!view.finished) return {"the probe"};
    Names wrong;
    for (const auto& [name, value] : expected) {
        const auto cvar = view.cvars.find(name);
        if (cvar != view.cvars.end() && cvar->second.held() != value) wrong.insert(name);
    }
    return wrong;
}

// Records with three text fields typed at random, some of them long: every record the writer
// writes holds, in the engine, what was typed, and the engine lists the same server info keys
// as for the default file once a map runs; the others are refused.
TEST_F(EngineTest, RandomRecordsHoldWhatWasTyped) {
    constexpr int kRecords = 300;
    constexpr unsigned kSeed = 2026;
    // The same records on every run, so that a difference can be looked into.
    std::mt19937 random(kSeed);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
    const std::vector<LineField> fields = lineFields();

    std::vector<RandomRecord> written;
    for (int n = 0; n < kRecords; ++n) {
        RandomRecord record = randomRecord(random, fields, dir / ("home" + std::to_string(n)));
        const std::string game = record.home + "/" + kGameFolder;
        ASSERT_TRUE(std::filesystem::create_directories(game));
        std::string code;
        if (!WriteServerConfig(game + "/server.cfg", record.settings, code, kPlain).ok) continue;
        writeBytes(game + "/probe.cfg", probeScript(record.expected));
        written.push_back(std::move(record));
    }
    std::vector<std::string> homes;
    homes.reserve(written.size() + 1);
    std::transform(written.begin(), written.end(), std::back_inserter(homes),
                   [](const RandomRecord& r) { return r.home; });
    // The default file's keys, to hold the others to.
    const std::string plainHome = dir / "plain";
    ASSERT_TRUE(std::filesystem::create_directories(plainHome + "/" + kGameFolder));
    ServerSettings defaults;
    ApplyDefaults(defaults);
    std::string code;
    ASSERT_TRUE(
        WriteServerConfig(plainHome + "/" + kGameFolder + "/server.cfg", defaults, code, kPlain)
            .ok);
    writeBytes(plainHome + "/" + kGameFolder + "/probe.cfg", probeScript(defaultCvars()));
    homes.push_back(plainHome);

    // Values before any map (which would apply and check the latched ones), keys once one runs.
    const std::vector<std::string> valueLogs = runEngines(homes);
    const std::vector<std::string> mapLogs = runEngines(homes, {"+map", std::string(kTestMap)});
    const ServerInfoKeys plainKeys = keysOf(readLog(mapLogs.back()));
    ASSERT_TRUE(plainKeys.listed.contains("mapname")) << "no map ran\n" << mapLogs.back();
    int differing = 0;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const Names wrong = heldOtherwise(readLog(valueLogs[i]), written[i].expected);
        ServerInfoKeys keys = keysOf(readLog(mapLogs[i]));
        // The server info lists no key of an empty value, unless the engine puts in its own.
        Names listed = plainKeys.listed;
        for (const auto& [name, value] : written[i].expected) {
            if (!value.empty()) continue;
            listed.erase(name);
            keys.listed.erase(name);
        }
        if (wrong.empty() && keys.listed == listed && keys.dropped.empty()) continue;
        ++differing;
        Names missing;
        std::set_difference(listed.begin(), listed.end(), keys.listed.begin(), keys.listed.end(),
                            std::inserter(missing, missing.end()));
        Names more;
        std::set_difference(keys.listed.begin(), keys.listed.end(), listed.begin(), listed.end(),
                            std::inserter(more, more.end()));
        ADD_FAILURE() << written[i].home << ": the engine holds other values of " << join(wrong)
                      << "; its server info lacks " << join(missing) << " and adds " << join(more)
                      << "; left out: " << join(keys.dropped);
    }
    std::cout << "random records: " << written.size() << " of " << kRecords << " written, "
              << kRecords - static_cast<int>(written.size()) << " refused, " << differing
              << " of those written held or listed otherwise by the engine\n";
    EXPECT_GE(written.size(), static_cast<std::size_t>(kRecords / 4))
        << "too few records written to tell";
}

}  // namespace
}  // namespace zcod
