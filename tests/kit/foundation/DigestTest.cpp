/*
 * Checks the Digest helpers against fixed results: MD5 as lowercase hex of texts and of files read
 * up to a byte bound, and Base64 both ways, including input that is unpadded, line-broken or
 * malformed.
 */
#include "kit/foundation/Digest.h"
#include "kit/foundation/Directories.h"
#include "support/Fixture.h"

using namespace kit;

namespace {

class DigestTest : public zun::test::Fixture { };

TEST_F(DigestTest, Md5OfTextsAndFiles)
{
    EXPECT_EQ(Digest::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Digest::md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(Digest::md5Hex("http://a/B.png"), Digest::md5Hex("http://a/B.png"));
    EXPECT_NE(Digest::md5Hex("http://a/B.png"), Digest::md5Hex("http://a/b.png"));

    // Byte i is i*7 cut to a char (index 37 gives 259, stored as 3), so the file holds varied
    // bytes across many 64-byte MD5 blocks.
    std::string big(200000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    auto path = Directories::tmp() / "big.bin";
    ASSERT_TRUE(writeFileAtomically(path, big));
    EXPECT_EQ(Digest::md5HexOfFile(path, big.size()), Digest::md5Hex(big));
    EXPECT_FALSE(Digest::md5HexOfFile(Directories::tmp() / "missing", big.size()));
    // A bound one byte under the file's size gives no digest at all.
    EXPECT_FALSE(Digest::md5HexOfFile(path, big.size() - 1)) << "past its bound";
}

TEST_F(DigestTest, Base64Vectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Digest::base64Encode(plain), encoded);
        EXPECT_EQ(Digest::base64Decode(encoded), plain);
    }
    // Missing padding and line breaks are both accepted.
    EXPECT_EQ(Digest::base64Decode("Zm9vYg"), "foob");
    EXPECT_EQ(Digest::base64Decode("Zm9v\r\nYmFy\n"), "foobar");
    // Refused: a character outside the alphabet, one leftover character (as in Z and Zm9vY), data
    // after padding, and too much padding.
    for (const char* bad : { "Zm9v!", "Z", "Zg=a", "Zg===", "Zm9vY" })
        EXPECT_FALSE(Digest::base64Decode(bad)) << bad;

    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    // Every byte value, NUL included, survives the round trip.
    EXPECT_EQ(Digest::base64Decode(Digest::base64Encode(bytes)), bytes);
}

}
