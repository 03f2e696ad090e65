#include "kit/foundation/Keychain.h"
#include "kit/foundation/Directories.h"
#include "support/Fixture.h"

#include <sys/stat.h>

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

TEST_F(KeychainTest, TheFileIsTheOwnersOnlyAndSurvivesCorruption)
{
    ASSERT_TRUE(Keychain::set("com.tarlimo.zuno", "com.tarlimo.zuno", "device-id"));
    auto path = Directories::library() / "keychain.json";
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A damaged file reads as empty and is replaced by the next write, still 0600.
    ASSERT_TRUE(writeFileAtomically(path, "{not json", true));
    EXPECT_FALSE(Keychain::get("com.tarlimo.zuno", "com.tarlimo.zuno"));
    ASSERT_TRUE(Keychain::set("com.tarlimo.zuno", "password", "p"));
    EXPECT_EQ(Keychain::get("com.tarlimo.zuno", "password"), "p");
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}
