/*
 * Holds the settings field table to a list of control names built by rule, then uses that table as
 * the way into ServerSettings: findField turns a control name into an entry, and flagOf or textOf
 * turns the entry into the member it stands for. The weapon, map and defaults tables are checked
 * along the same path, so an entry tied to the wrong member shows as the wrong flag or text. Each
 * test makes its own ServerSettings, so none depends on another having run.
 */
#include "config/server_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace zcod {
namespace {

// Spelt out here rather than read from the table under test, so a missing or extra entry there
// shows. It gives 1 + 32 + 37 = 70 names.
std::set<std::string> expectedInputControls() {
    std::set<std::string> names{"Combo1"};
    for (int i = 1; i <= 32; ++i) names.insert("Text" + std::to_string(i));
    for (int i = 1; i <= 37; ++i) names.insert("Check" + std::to_string(i));
    return names;
}

TEST(SettingsFieldTable, CoversEveryInputControlOnce) {
    std::set<std::string> seen;
    for (const SettingsField& f : settingsFieldTable()) {
        EXPECT_TRUE(seen.insert(std::string(f.control)).second) << f.control << " listed twice";
        EXPECT_EQ(findField(f.control), &f);
        if (f.text != nullptr) {
            // A field that has a second name must be reached by it too, and at the very same
            // entry: the addresses are compared, not the contents.
            EXPECT_EQ(findField(f.text), &f) << f.control;
        }
    }
    EXPECT_EQ(seen, expectedInputControls());
    EXPECT_EQ(findField("Label1"), nullptr);
    // Lookup minds the case: Text26 is a control, text26 is not.
    EXPECT_EQ(findField("text26"), nullptr);
}

TEST(SettingsFieldTable, ListsFollowTheWeaponAndMapTables) {
    for (std::size_t i = 0; i < WeaponTable.size(); ++i) {
        const SettingsField* f = findField(WeaponTable[i].checkBox);
        ASSERT_NE(f, nullptr) << WeaponTable[i].checkBox;
        EXPECT_EQ(f->caption, WeaponTable[i].caption);
        ServerSettings s;
        flagOf(s, *f) = true;
        EXPECT_TRUE(s.WeaponAllowed[i]) << WeaponTable[i].checkBox;
        // Relies on a fresh ServerSettings having every weapon off; a count of one then shows that
        // the check box set its own flag and no neighbour's.
        EXPECT_EQ(std::count(s.WeaponAllowed.begin(), s.WeaponAllowed.end(), true), 1);
    }
    for (std::size_t i = 0; i < MapTable.size(); ++i) {
        const SettingsField* f = findField(MapTable[i].checkBox);
        ASSERT_NE(f, nullptr) << MapTable[i].checkBox;
        EXPECT_EQ(f->caption, MapTable[i].caption);
        ServerSettings s;
        flagOf(s, *f) = true;
        EXPECT_TRUE(s.MapInRotation[i]) << MapTable[i].checkBox;
        EXPECT_EQ(std::count(s.MapInRotation.begin(), s.MapInRotation.end(), true), 1);
    }
}

TEST(DefaultsTable, NamesEveryInputButAutoRateOnce) {
    std::set<std::string> seen;
    for (std::string_view control : DefaultsTable()) {
        ASSERT_NE(findField(control), nullptr) << control;
        EXPECT_TRUE(seen.insert(std::string(control)).second) << control << " applied twice";
    }
    std::set<std::string> expected = expectedInputControls();
    // Check23 is the automatic rate, which the defaults leave as the user set it.
    expected.erase("Check23");
    EXPECT_EQ(seen, expected);
}

TEST(ApplyDefaults, GivesTheInitialValues) {
    ServerSettings s;
    ApplyDefaults(s);
    EXPECT_EQ(s.HostName, "Call of Duty Server");
    EXPECT_EQ(s.MessageOfTheDay, "Wellcome to My Server");
    EXPECT_EQ(s.GameType, "Behind Enemy Lines");
    EXPECT_EQ(s.MaxRate, "9000");
    EXPECT_EQ(s.UpstreamBandwidth, "1540000");
    EXPECT_EQ(s.RconPassword, "Changeme");
    EXPECT_EQ(s.PrivatePassword, "Changeme2");
    EXPECT_FALSE(s.AutoRate);
    EXPECT_FALSE(s.FriendlyFire);
    EXPECT_FALSE(s.KillCamOn);
    EXPECT_FALSE(s.DeveloperOn);
    EXPECT_TRUE(s.Pure && s.GameSpy && s.AllowVoting && s.ForcedRespawn && s.TeamIcons);
    EXPECT_TRUE(
        std::all_of(s.WeaponAllowed.begin(), s.WeaponAllowed.end(), [](bool b) { return b; }));
    EXPECT_TRUE(
        std::all_of(s.MapInRotation.begin(), s.MapInRotation.end(), [](bool b) { return b; }));
}

TEST(ApplyDefaults, ReplacesEveryEditButLeavesAutoRateAlone) {
    ServerSettings edited;
    for (const SettingsField& f : settingsFieldTable()) {
        if (f.kind == FieldKind::Check) {
            // Every flag starts opposite to its default and every text names its own control, so a
            // field that ApplyDefaults skipped would still differ from fresh at the end.
            flagOf(edited, f) = !defaultChecked(f);
        } else {
            textOf(edited, f) = "edited " + std::string(f.control);
        }
    }
    edited.AutoRate = true;
    ServerSettings fresh;
    ApplyDefaults(fresh);
    ApplyDefaults(edited);
    EXPECT_TRUE(edited.AutoRate);
    // The one field left alone is levelled by hand, so the comparison of whole structs speaks for
    // all the others.
    edited.AutoRate = false;
    EXPECT_EQ(edited, fresh);
}

TEST(FieldDisplayName, NamesTheGroupOfPerModeFields) {
    EXPECT_EQ(fieldDisplayName(*findField("Text26")), "\"Server Host Name:\"");
    EXPECT_EQ(fieldDisplayName(*findField("Text24")), "\"Score Limit:\" under \"Deathmatch\"");
}

}  // namespace
}  // namespace zcod
