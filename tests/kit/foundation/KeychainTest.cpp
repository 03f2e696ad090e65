#include "kit/foundation/Keychain.h"
#include "kit/foundation/Directories.h"
#include "support/Fixture.h"

#include <array>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

using namespace kit;

namespace {

class KeychainTest : public zun::test::Fixture { };

TEST_F(KeychainTest, SecretsRoundTripByServiceAndAccount)
{
    EXPECT_FALSE(Keychain::get("com.tarlimo.zuno", "password"));
    EXPECT_TRUE(Keychain::set("com.tarlimo.zuno", "password", "s3cret \"密码\""));
    EXPECT_TRUE(Keychain::set("com.tarlimo.zuno", "qq_accessToken", "token-1"));
    EXPECT_TRUE(Keychain::set("other.service", "password", "elsewhere"));
    EXPECT_TRUE(Keychain::set("com.tarlimo.zuno", "qq_accessToken", "token-2"));

    EXPECT_EQ(Keychain::get("com.tarlimo.zuno", "password"), "s3cret \"密码\"");
    EXPECT_EQ(Keychain::get("com.tarlimo.zuno", "qq_accessToken"), "token-2");
    EXPECT_EQ(Keychain::get("other.service", "password"), "elsewhere");

    EXPECT_TRUE(Keychain::remove("com.tarlimo.zuno", "password"));
    EXPECT_FALSE(Keychain::remove("com.tarlimo.zuno", "password"));
    EXPECT_FALSE(Keychain::get("com.tarlimo.zuno", "password"));
    EXPECT_EQ(Keychain::get("other.service", "password"), "elsewhere");
}

// A secret that is not UTF-8 text is refused, and the store keeps working for the others.
TEST_F(KeychainTest, ASecretThatIsNotTextIsRefusedAndLosesNothing)
{
    ASSERT_TRUE(Keychain::set("com.tarlimo.zuno", "password", "before"));
    EXPECT_FALSE(Keychain::set("com.tarlimo.zuno", "qq_accessToken", "tok\xFF"));
    EXPECT_FALSE(Keychain::set("com.tarlimo.zuno", "\xC3", "x"));
    EXPECT_TRUE(Keychain::set("com.tarlimo.zuno", "sina_accessToken", "after"));
    EXPECT_EQ(Keychain::get("com.tarlimo.zuno", "password"), "before");
    EXPECT_EQ(Keychain::get("com.tarlimo.zuno", "sina_accessToken"), "after");
    EXPECT_FALSE(Keychain::get("com.tarlimo.zuno", "qq_accessToken"));
}

TEST_F(KeychainTest, TheFileIsTheOwnersOnlyAndSurvivesCorruption)
{
    ASSERT_TRUE(Keychain::set("com.tarlimo.zuno", "com.tarlimo.zuno", "device-id"));
    auto path = Directories::library() / "keychain.json";
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A damaged file reads as empty and is replaced by the next write, still 0600; the
    // damaged one is kept aside as it was, with a log line that holds no secret.
    const std::string damaged = R"({"com.tarlimo.zuno": {"com.tarlimo.zuno": "device-id")";
    ASSERT_TRUE(writeFileAtomically(path, damaged, true));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Keychain::get("com.tarlimo.zuno", "com.tarlimo.zuno"));
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(Keychain::set("com.tarlimo.zuno", "password", "p"));
    EXPECT_EQ(Keychain::get("com.tarlimo.zuno", "password"), "p");
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto aside
        = Directories::library() / ("keychain.json.damaged-" + std::to_string(static_cast<long long>(clock().now())));
    EXPECT_EQ(readFile(aside), damaged);
    ASSERT_EQ(::stat(aside.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(log.find("keychain.json was damaged; it is kept as " + aside.filename().string()), std::string::npos)
        << log;
    EXPECT_EQ(log.find("device-id"), std::string::npos) << log;
}

// A file that parses but holds an entry of another kind than the store's (a service that is
// not a map, a secret that is not a text) is damaged as an unreadable one is: it is kept
// aside as it was, the sound entries stay readable, and every operation keeps working.
TEST_F(KeychainTest, EntriesOfTheWrongKindSetTheFileAsideAndKeepTheSoundOnes)
{
    auto path = Directories::library() / "keychain.json";
    // The entry of the app's service, beside a sound one.
    const std::vector<std::string> wrong {
        "1",
        "\"x\"",
        "[1]",
        "true",
        "null",
        "[]",
        "{\"a\": 1}",
        "{\"a\": [\"s\"]}",
        "{\"a\": {\"b\": \"s\"}}",
        "{\"a\": null}",
        "{\"a\": false}",
    };
    std::filesystem::create_directories(Directories::library());
    int round = 0;
    for (const auto& entry : wrong) {
        SCOPED_TRACE(entry);
        auto folder = Directories::library() / ("round-" + std::to_string(++round));
        const std::string file = R"({"other": {"password": "kept"}, "com.tarlimo.zuno": )" + entry + "}";
        ASSERT_TRUE(writeFileAtomically(path, file, true));
        EXPECT_FALSE(Keychain::get("com.tarlimo.zuno", "com.tarlimo.zuno"));
        EXPECT_FALSE(Keychain::remove("com.tarlimo.zuno", "com.tarlimo.zuno"));
        EXPECT_TRUE(Keychain::set("com.tarlimo.zuno", "com.tarlimo.zuno", "device-id"));
        EXPECT_EQ(Keychain::get("com.tarlimo.zuno", "com.tarlimo.zuno"), "device-id");
        EXPECT_EQ(Keychain::get("other", "password"), "kept");
        // The damaged file is kept as it was found; each round's copy is moved out of the
        // way so that the next round's has the same name.
        auto aside = Directories::library()
            / ("keychain.json.damaged-" + std::to_string(static_cast<long long>(clock().now())));
        EXPECT_EQ(readFile(aside), file);
        std::filesystem::create_directories(folder);
        std::filesystem::rename(aside, folder / aside.filename());
    }
    // A sound file is used as it is.
    ASSERT_TRUE(writeFileAtomically(path, R"({"a": {"b": "c"}, "d": {}})", true));
    EXPECT_EQ(Keychain::get("a", "b"), "c");
    EXPECT_TRUE(Keychain::set("d", "e", "f"));
    for (const auto& entry : std::filesystem::directory_iterator(Directories::library()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("keychain.json.damaged-"));
}

// One value anywhere in the file that the JSON reader refuses as a whole (a number past a
// double's range, lists nested past the reader's depth, bytes after the map, a service or an
// account named twice, a text with a raw control character or a bad escape) costs that value
// alone: the file is kept aside as it was, and the device id and every other sound entry are
// read and stored in the new file.
TEST_F(KeychainTest, OneUnreadableValueCostsItselfAloneAndTheDeviceIdIsKept)
{
    auto path = Directories::library() / "keychain.json";
    const std::string device = R"("com.tarlimo.zuno": {"com.tarlimo.zuno": "device-id"})";
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    struct Case {
        const char* name;
        std::string file;
        // Another sound entry beside the device id, as service, account and secret.
        std::array<std::string, 3> kept;
    };
    const Case cases[] = {
        { "a number past a double's range", R"({"other": {"n": 1e400, "password": "p"}, )" + device + "}",
            { "other", "password", "p" } },
        { "a service nested past the depth", R"({"other": {"password": "p"}, "deep": )" + deep + ", " + device + "}",
            { "other", "password", "p" } },
        { "an account nested past the depth",
            R"({"com.tarlimo.zuno": {"deep": )" + deep
                + R"(, "com.tarlimo.zuno": "device-id"}, "other": {"password": "p"}})",
            { "other", "password", "p" } },
        { "bytes after the map", "{" + device + R"(, "other": {"password": "p"}} trailing)",
            { "other", "password", "p" } },
        { "a second map after the first", "{" + device + R"(, "other": {"password": "p"}}{"x": {}})",
            { "other", "password", "p" } },
        { "a service named twice", "{" + device + R"(, "com.tarlimo.zuno": {"password": "p"}})",
            { "com.tarlimo.zuno", "password", "p" } },
        { "an account named twice",
            R"({"com.tarlimo.zuno": {"password": "old", "com.tarlimo.zuno": "device-id", "password": "p"}})",
            { "com.tarlimo.zuno", "password", "p" } },
        { "a raw control character in a text", "{\"other\": {\"bad\": \"a\tb\", \"password\": \"p\"}, " + device + "}",
            { "other", "password", "p" } },
        { "an escape of no kind", R"({"other": {"bad": "a\qb", "password": "p"}, )" + device + "}",
            { "other", "password", "p" } },
    };
    std::filesystem::create_directories(Directories::library());
    const auto stamp = std::to_string(static_cast<long long>(clock().now()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFileAtomically(path, c.file, true));
        EXPECT_EQ(Keychain::get("com.tarlimo.zuno", "com.tarlimo.zuno"), "device-id");
        EXPECT_EQ(Keychain::get(c.kept[0], c.kept[1]), c.kept[2]);
        // The file is kept aside as it was found, and the new one holds the sound entries.
        auto aside = Directories::library() / ("keychain.json.damaged-" + stamp);
        EXPECT_EQ(readFile(aside), c.file);
        std::filesystem::remove(aside);
        EXPECT_TRUE(Keychain::set("com.tarlimo.zuno", "qq_accessToken", "t"));
        EXPECT_EQ(Keychain::get("com.tarlimo.zuno", "com.tarlimo.zuno"), "device-id");
        EXPECT_EQ(Keychain::get(c.kept[0], c.kept[1]), c.kept[2]);
        for (const auto& entry : std::filesystem::directory_iterator(Directories::library()))
            EXPECT_FALSE(entry.path().filename().string().starts_with("keychain.json.damaged-")) << entry.path();
    }
}

// A secret holding a lone half of a surrogate pair or bytes that are not UTF-8 (a disk
// fault, a hand edit) reads with U+FFFD in their place, as every other text does: the file
// is not set aside, the sound device id is kept, and the store goes on saving.
TEST_F(KeychainTest, TextsThatAreNotUnicodeAreRepairedAndKeepTheRestOfTheStore)
{
    auto path = Directories::library() / "keychain.json";
    struct Case {
        const char* name;
        std::string secret;
        std::string reads;
    } cases[] = {
        { "lone high half", R"("a\ud800b")",
            "a\xEF\xBF\xBD"
            "b" },
        { "lone low half", R"("\udc00")", "\xEF\xBF\xBD" },
        { "pair in the wrong order", R"("\udc00\ud800")", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "a whole pair stays", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80" },
        { "byte that is not UTF-8", "\"t\xFFk\"", "t\xEF\xBF\xBDk" },
        { "cut character", "\"\xE4\xBD\"", "\xEF\xBF\xBD\xEF\xBF\xBD" },
    };
    std::filesystem::create_directories(Directories::library());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFileAtomically(path,
            R"({"com.tarlimo.zuno": {"com.tarlimo.zuno": "device-id", "qq_accessToken": )" + c.secret + "}}", true));
        EXPECT_EQ(Keychain::get("com.tarlimo.zuno", "com.tarlimo.zuno"), "device-id");
        EXPECT_EQ(Keychain::get("com.tarlimo.zuno", "qq_accessToken"), c.reads);
        EXPECT_TRUE(Keychain::set("com.tarlimo.zuno", "password", "p"));
        EXPECT_EQ(Keychain::get("com.tarlimo.zuno", "qq_accessToken"), c.reads);
        EXPECT_EQ(Keychain::get("com.tarlimo.zuno", "com.tarlimo.zuno"), "device-id");
    }
    for (const auto& entry : std::filesystem::directory_iterator(Directories::library()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("keychain.json.damaged-")) << entry.path();
}

// A store of hundreds of thousands of accounts is refused from its size, before it is read
// and parsed, and kept aside; the keychain starts afresh and stays within its bound.
TEST_F(KeychainTest, AStoreFarLargerThanAnyClientKeepsIsSetAsideUnread)
{
    auto path = Directories::library() / "keychain.json";
    std::string huge = R"({"com.tarlimo.zuno": {"com.tarlimo.zuno": "device-id")";
    for (int i = 0; i < 300'000; ++i)
        huge += ",\"account" + std::to_string(i) + "\": \"secret-secret\"";
    huge += "}}";
    ASSERT_GT(huge.size(), 8u << 20);
    ASSERT_TRUE(writeFileAtomically(path, huge, true));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Keychain::get("com.tarlimo.zuno", "com.tarlimo.zuno"));
    auto log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("keychain.json is larger"), std::string::npos) << log;
    auto aside
        = Directories::library() / ("keychain.json.damaged-" + std::to_string(static_cast<long long>(clock().now())));
    EXPECT_EQ(std::filesystem::file_size(aside), huge.size());
    EXPECT_TRUE(Keychain::set("com.tarlimo.zuno", "com.tarlimo.zuno", "new-device-id"));
    EXPECT_EQ(Keychain::get("com.tarlimo.zuno", "com.tarlimo.zuno"), "new-device-id");
    // A change that would make the store larger than it may be read back is refused, and
    // the store keeps what it had.
    EXPECT_FALSE(Keychain::set("com.tarlimo.zuno", "huge", std::string(2 << 20, 'x')));
    EXPECT_EQ(Keychain::get("com.tarlimo.zuno", "com.tarlimo.zuno"), "new-device-id");
}

}
