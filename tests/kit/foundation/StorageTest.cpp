#include "kit/foundation/Directories.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/UserDefaults.h"
#include "support/Fixture.h"

#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <unistd.h>

using namespace kit;

namespace {

class StorageTest : public zun::test::Fixture { };

TEST_F(StorageTest, DirectoriesLieUnderTheHome)
{
    EXPECT_EQ(Directories::documents(), home() / "Documents");
    EXPECT_EQ(Directories::caches(), home() / "Library/Caches");
    EXPECT_EQ(Directories::preferences(), home() / "Library/Preferences");
    EXPECT_TRUE(std::filesystem::is_directory(Directories::tmp()));
}

std::filesystem::perms permissionsOf(const std::filesystem::path& path)
{
    return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
}

TEST_F(StorageTest, TheHomeAndWhatItHoldsAreTheOwnersOnly)
{
    using std::filesystem::perms;
    // An older install left everything readable by every user of the machine.
    auto home = this->home() / "fresh";
    std::filesystem::create_directories(home / "Library");
    std::filesystem::permissions(
        home, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);
    Directories::setHome(home);
    for (const auto& directory : { Directories::home(), Directories::documents(), Directories::library(),
             Directories::caches(), Directories::preferences(), Directories::tmp() })
        EXPECT_EQ(permissionsOf(directory), perms::owner_all) << directory;

    UserDefaults::standard().reload();
    UserDefaults::standard().setString("uid", "42");
    ASSERT_TRUE(std::filesystem::exists(Directories::preferences() / "defaults.json"));
    auto file = Directories::caches() / "picture.jpg";
    ASSERT_TRUE(writeFileAtomically(file, "jpeg"));
    makeOwnerOnlyFile(Directories::documents() / "Zun.db");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(permissionsOf(entry.path()), perms::owner_read | perms::owner_write) << entry.path();
        }
    }
    EXPECT_TRUE(std::filesystem::exists(Directories::documents() / "Zun.db"));
}

TEST_F(StorageTest, UserDefaultsSurviveAReloadAndReadMissingKeysAsNothing)
{
    auto& d = UserDefaults::standard();
    d.setBool("flag", true);
    d.setInteger("count", 42);
    d.setString("name", "祖诺");
    d.setStringList("list", { "a", "b" });
    d.setObject("notices", nlohmann::json::array({ { { "vid", "1" } } }));
    d.reload();
    EXPECT_TRUE(d.boolForKey("flag"));
    EXPECT_EQ(d.integerForKey("count"), 42);
    EXPECT_EQ(d.stringForKey("name"), "祖诺");
    EXPECT_EQ(d.stringListForKey("list"), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(d.objectForKey("notices")[0]["vid"], "1");
    EXPECT_FALSE(d.boolForKey("missing"));
    EXPECT_EQ(d.integerForKey("missing"), 0);
    EXPECT_FALSE(d.stringForKey("missing"));
    d.removeObjectForKey("flag");
    d.reload();
    EXPECT_FALSE(d.hasKey("flag"));
}

// Integers keep all 64 bits through the file, numbers beyond them saturate, and a text that
// is not UTF-8 is repaired at the setter instead of making every later save fail.
TEST_F(StorageTest, DefaultsKeepWideIntegersAndNeverStopSavingOverABadText)
{
    auto& d = UserDefaults::standard();
    d.setInteger("max", std::numeric_limits<std::int64_t>::max());
    d.setInteger("min", std::numeric_limits<std::int64_t>::min());
    d.reload();
    EXPECT_EQ(d.integerForKey("max"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(d.integerForKey("min"), std::numeric_limits<std::int64_t>::min());

    ASSERT_TRUE(writeFileAtomically(Directories::preferences() / "defaults.json", R"({"e":1e30,"n":-1e30})"));
    d.reload();
    EXPECT_EQ(d.integerForKey("e"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(d.integerForKey("n"), std::numeric_limits<std::int64_t>::min());

    EXPECT_NO_THROW(d.setString("bad",
        "a\xFF"
        "b"));
    EXPECT_NO_THROW(d.setObject("bad\xC3", nlohmann::json::array({ "\xE4\xBD" })));
    d.setString("after", "kept");
    d.reload();
    EXPECT_EQ(d.stringForKey("after"), "kept");
    EXPECT_EQ(d.stringForKey("bad"),
        "a\xEF\xBF\xBD"
        "b");
    EXPECT_EQ(d.objectForKey("bad\xEF\xBF\xBD"), nlohmann::json::array({ "\xEF\xBF\xBD" }));
}

// A damaged file starts the defaults empty but is kept aside as it was, with a log line,
// instead of being overwritten by the next change.
TEST_F(StorageTest, DamagedDefaultsFileStartsEmptyAndLeavesNoTemporaryFiles)
{
    auto& d = UserDefaults::standard();
    std::string stamp = std::to_string(static_cast<long long>(clock().now()));
    for (const char* damaged : { "{not json", "[1, 2]" }) {
        SCOPED_TRACE(damaged);
        ASSERT_TRUE(writeFileAtomically(Directories::preferences() / "defaults.json", damaged));
        testing::internal::CaptureStderr();
        d.reload();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(d.hasKey("anything"));
        d.setInteger("x", 1);
        EXPECT_NE(
            log.find("defaults.json was damaged; it is kept as defaults.json.damaged-" + stamp), std::string::npos)
            << log;
    }
    // The second damaged file of the same second does not replace the first one kept.
    std::map<std::string, std::string> files;
    for (auto& entry : std::filesystem::directory_iterator(Directories::preferences()))
        files[entry.path().filename().string()] = readFile(entry.path()).value_or("?");
    EXPECT_EQ(files,
        (std::map<std::string, std::string> { { "defaults.json", R"({"x":1})" },
            { "defaults.json.damaged-" + stamp, "{not json" },
            { "defaults.json.damaged-" + stamp + "-2", "[1, 2]" } }));
}

// Where the defaults cannot be written (a read-only home), the log says so once, the values
// live on in memory, and the first write that works stores them all; a later failure is
// logged again.
TEST_F(StorageTest, DefaultsThatCannotBeWrittenAreLoggedOnceAndStoredLater)
{
    auto& d = UserDefaults::standard();
    d.setString("before", "1");
    auto folder = Directories::preferences();
    auto unwritable = [&] {
        std::filesystem::remove_all(folder);
        // A file where the folder belongs: nothing can be written inside it.
        ASSERT_TRUE(writeFileAtomically(folder, "not a folder"));
    };
    auto changes = [&](const std::string& prefix) {
        testing::internal::CaptureStderr();
        for (int i = 0; i < 10; ++i)
            d.setInteger(prefix + std::to_string(i), i);
        d.removeObjectForKey(prefix + "0");
        auto log = testing::internal::GetCapturedStderr();
        std::size_t lines = 0;
        for (auto at = log.find("user defaults: could not write"); at != std::string::npos;
             at = log.find("user defaults: could not write", at + 1))
            ++lines;
        return lines;
    };

    unwritable();
    EXPECT_EQ(changes("a"), 1u);
    EXPECT_EQ(d.integerForKey("a9"), 9);
    EXPECT_EQ(changes("b"), 0u);

    std::filesystem::remove(folder);
    EXPECT_EQ(changes("c"), 0u);
    d.reload();
    EXPECT_EQ(d.stringForKey("before"), "1");
    EXPECT_EQ(d.integerForKey("a9"), 9);
    EXPECT_EQ(d.integerForKey("b5"), 5);
    EXPECT_FALSE(d.hasKey("b0"));

    unwritable();
    EXPECT_EQ(changes("d"), 1u);
    std::filesystem::remove(folder);
}

// Folders made for the app's files are the owner's only, new ones and old ones alike.
TEST_F(StorageTest, FoldersMadeForFilesAreTheOwnersOnly)
{
    using std::filesystem::perms;
    ASSERT_TRUE(writeFileAtomically(Directories::documents() / "new/deeper/file", "x"));
    EXPECT_EQ(permissionsOf(Directories::documents() / "new"), perms::owner_all);
    EXPECT_EQ(permissionsOf(Directories::documents() / "new/deeper"), perms::owner_all);

    auto old = Directories::documents() / "old";
    std::filesystem::create_directories(old);
    std::filesystem::permissions(old, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read);
    EXPECT_EQ(makeOwnerOnlyDirectory(old), old);
    EXPECT_EQ(permissionsOf(old), perms::owner_all);
    EXPECT_EQ(makeOwnerOnlyDirectory(old / "a/b"), old / "a/b");
    EXPECT_EQ(permissionsOf(old / "a"), perms::owner_all);
    EXPECT_EQ(permissionsOf(old / "a/b"), perms::owner_all);
}

// The temporary files of a killed run's writes are removed anywhere in the home; those of a
// run still going, this one included, and files that only look alike stay.
TEST_F(StorageTest, LeftoverTemporaryFilesOfAKilledRunAreRemoved)
{
    // No process has a number this large (the kernel's limit is 4194304).
    const std::string gone = "99999999";
    const std::string mine = std::to_string(::getpid());
    struct Case {
        std::filesystem::path file;
        bool removed;
    } cases[] = {
        { Directories::preferences() / ("defaults.json.tmp-" + gone + "-3"), true },
        { Directories::documents() / ("image/a.png.tmp-" + gone + "-12"), true },
        { Directories::library() / ("Caches.cachedImage/0cc175b9.tmp-" + gone + "-1"), true },
        { Directories::library() / ("keychain.json.tmp-" + mine + "-1"), false },
        { Directories::library() / "keychain.json.tmp-1-1", false },
        { Directories::documents() / "notes.tmp-abc-1", false },
        { Directories::documents() / ("notes.tmp-" + gone), false },
        { Directories::documents() / ("notes.tmp-" + gone + "-"), false },
        { Directories::documents() / ("notes.tmp-" + gone + "-1.png"), false },
        { Directories::documents() / "defaults.json", false },
        // A download's part file, of a killed run or of a running one.
        { Directories::tmp() / ("voice-" + gone + "-a1B2c3.png.part-" + gone + "-4"), true },
        { Directories::caches() / ("movie.mp4.part-" + gone + "-1"), true },
        { Directories::tmp() / ("voice-" + mine + "-a1B2c3.png.part-" + mine + "-5"), false },
        { Directories::tmp() / ("notes.part-" + gone + "-1.png"), false },
    };
    for (const auto& c : cases)
        ASSERT_TRUE(writeFileAtomically(c.file, "x")) << c.file;
    EXPECT_EQ(removeLeftoverTemporaryFiles(Directories::home()), 5u);
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(c.file), !c.removed) << c.file;
}

TEST_F(StorageTest, SettingsComeFromTheFileAndTheEnvironmentWins)
{
    ASSERT_TRUE(writeFileAtomically(home() / "settings.json",
        R"({"apiBaseURL": "http://file/index.php?s=API", "messageServerHost": "h:1688", "port": 5})"));
    Settings::reload();
    EXPECT_EQ(Settings::string("apiBaseURL"), "http://file/index.php?s=API");
    EXPECT_EQ(Settings::integer("port"), 5);
    EXPECT_EQ(Settings::string("unknown"), "");
    ::setenv("ZUN_apiBaseURL", "http://env", 1);
    EXPECT_EQ(Settings::string("apiBaseURL"), "http://env");
    ::unsetenv("ZUN_apiBaseURL");
    Settings::set("apiBaseURL", "http://override");
    EXPECT_EQ(Settings::string("apiBaseURL"), "http://override");
}

// A program that tries many values of a setting (a fuzz target) hands the settings an
// environment of its own, since every value given to setenv stays in the process: the
// settings then read that one, the process's environment left unread, below an override
// and above the file as the real one stands; an empty one brings the real one back.
TEST_F(StorageTest, SettingsReadTheEnvironmentTheyAreHanded)
{
    ASSERT_TRUE(writeFileAtomically(home() / "settings.json", R"({"apiBaseURL": "http://file", "channel": "c"})"));
    Settings::reload();
    ::setenv("ZUN_apiBaseURL", "http://process", 1);
    ::setenv("ZUN_channel", "process", 1);
    std::map<std::string, std::string> handed { { "ZUN_apiBaseURL", "http://handed" } };
    Settings::setEnvironment([&](const std::string& variable) -> std::optional<std::string> {
        auto it = handed.find(variable);
        return it == handed.end() ? std::nullopt : std::optional(it->second);
    });
    const std::pair<const char*, const char*> reads[] = {
        { "apiBaseURL", "http://handed" },
        { "channel", "c" },
        { "unknown", "" },
    };
    for (const auto& [name, value] : reads)
        EXPECT_EQ(Settings::string(name), value) << name;
    handed["ZUN_requestDeadlineSeconds"] = "30";
    EXPECT_EQ(Settings::integer("requestDeadlineSeconds", 120), 30);
    Settings::set("apiBaseURL", "http://override");
    EXPECT_EQ(Settings::string("apiBaseURL"), "http://override");

    Settings::setEnvironment({});
    Settings::reload();
    EXPECT_EQ(Settings::string("apiBaseURL"), "http://process");
    EXPECT_EQ(Settings::string("channel"), "process");
    ::unsetenv("ZUN_apiBaseURL");
    ::unsetenv("ZUN_channel");
}

// A local file nested a hundred thousand levels deep (200 KB) is read as damaged: the
// defaults and the keychain start empty, keep the file aside as it was and save again; the
// settings are read without it, and its path is logged once however often they are asked.
TEST_F(StorageTest, ADeeplyNestedLocalFileIsReadAsDamaged)
{
    const std::string deep = "{\"uid\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const std::string stamp = std::to_string(static_cast<long long>(clock().now()));
    struct FileCase {
        std::filesystem::path file;
        std::function<void()> use;
        bool keptAside;
    };
    auto& defaults = UserDefaults::standard();
    const FileCase cases[] = {
        { Directories::preferences() / "defaults.json",
            [&] {
                defaults.reload();
                EXPECT_FALSE(defaults.stringForKey("uid"));
                defaults.setString("uid", "7");
                EXPECT_EQ(readFile(Directories::preferences() / "defaults.json"), R"({"uid":"7"})");
            },
            true },
        { Directories::library() / "keychain.json",
            [] {
                EXPECT_FALSE(Keychain::get("com.tarlimo.zuno", "uid"));
                EXPECT_TRUE(Keychain::set("com.tarlimo.zuno", "device", "d"));
                EXPECT_EQ(Keychain::get("com.tarlimo.zuno", "device"), "d");
            },
            true },
        { home() / "settings.json",
            [] {
                Settings::reload();
                for (int i = 0; i < 3; ++i) {
                    EXPECT_EQ(Settings::string("uid"), "");
                    EXPECT_EQ(Settings::integer("requestDeadlineSeconds", 120), 120);
                }
            },
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        ASSERT_TRUE(writeFileAtomically(c.file, deep));
        testing::internal::CaptureStderr();
        c.use();
        std::string log = testing::internal::GetCapturedStderr();
        auto aside = c.file.parent_path() / (c.file.filename().string() + ".damaged-" + stamp);
        if (c.keptAside) {
            EXPECT_EQ(readFile(aside), deep);
            EXPECT_NE(log.find(c.file.filename().string() + " was damaged; it is kept as " + aside.filename().string()),
                std::string::npos)
                << log;
        } else {
            EXPECT_FALSE(std::filesystem::exists(aside));
            std::size_t reports = 0;
            for (auto at = log.find(c.file.string()); at != std::string::npos; at = log.find(c.file.string(), at + 1))
                ++reports;
            EXPECT_EQ(reports, 1u) << log;
            EXPECT_NE(log.find("damaged"), std::string::npos) << log;
        }
    }
}

}
