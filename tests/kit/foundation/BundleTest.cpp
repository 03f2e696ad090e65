#include "kit/foundation/Bundle.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/PropertyList.h"
#include "support/BinaryPropertyList.h"
#include "support/Fixture.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <plist/plist.h>

using namespace kit;
using zun::test::bigEndian;
using zun::test::binaryList;
using zun::test::sharedLevels;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

class BundleTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        m_resources = home() / "resources";
        for (const char* name : { "logo@2x.png", "logo.png", "plain.png", "photo@2x.jpg", "sub/nested@2x.png",
                 "sub/logo@2x.png", "sub/deeper/data.txt" })
            ASSERT_TRUE(writeFileAtomically(m_resources / name, name));
        ASSERT_TRUE(PropertyList::write(m_resources / "Info.plist", { { "CFBundleShortVersionString", "2.5" } }));
        Bundle::main().setResourcePath(m_resources);
    }
    void TearDown() override
    {
        Bundle::main().setResourcePath({});
        Fixture::TearDown();
    }

    fs::path m_resources;
};

TEST_F(BundleTest, FindsResourcesAndPicturesByName)
{
    EXPECT_EQ(Bundle::main().pathForResource("plain", "png"), m_resources / "plain.png");
    EXPECT_EQ(Bundle::main().pathForResource("data", "txt"), m_resources / "sub/deeper/data.txt");
    EXPECT_EQ(Bundle::main().pathForResource("data.txt", ""), m_resources / "sub/deeper/data.txt");
    EXPECT_FALSE(Bundle::main().pathForResource("plain", "jpg"));
    EXPECT_FALSE(Bundle::main().pathForResource("../resources/plain", "png"));
    EXPECT_FALSE(Bundle::main().pathForResource("sub", ""));

    struct Case {
        const char* name;
        const char* path; // empty: none
        double scale;
    };
    const Case cases[] = {
        { "logo", "logo@2x.png", 2 }, // the top folder wins over sub/
        { "logo.png", "logo@2x.png", 2 },
        { "plain", "plain.png", 1 },
        { "nested", "sub/nested@2x.png", 2 },
        { "photo.jpg", "photo@2x.jpg", 2 },
        { "photo", "", 0 },
        { "missing", "", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Bundle::main().imageNamed(c.name);
        if (!*c.path) {
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(image->path, m_resources / c.path);
        EXPECT_EQ(image->scale, c.scale);
    }
}

TEST_F(BundleTest, VersionAndBinaryPropertyLists)
{
    EXPECT_EQ(Bundle::main().version(), "2.5");

    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "CHANNELID", plist_new_string("store"));
    plist_dict_set_item(dict, "count", plist_new_uint(static_cast<std::uint64_t>(-3)));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(dict, &bytes, &length);
    ASSERT_TRUE(writeFileAtomically(m_resources / "channel.plist", std::string(bytes, length)));
    plist_to_bin_free(bytes);
    plist_free(dict);

    auto channel = Bundle::main().propertyList("channel");
    ASSERT_TRUE(channel) << channel.error().message;
    EXPECT_EQ((*channel)["CHANNELID"], "store");
    EXPECT_EQ((*channel)["count"], -3);
    EXPECT_FALSE(Bundle::main().propertyList("missing"));

    // The repository's own bundle carries the app's version.
    Bundle::main().setResourcePath({});
    EXPECT_EQ(Bundle::main().version(), "1.0");
    ::setenv("ZUN_RESOURCES", m_resources.c_str(), 1);
    Bundle::main().setResourcePath({});
    ::unsetenv("ZUN_RESOURCES");
    EXPECT_EQ(Bundle::main().version(), "2.5");
}

TEST_F(BundleTest, SavedListsRoundTripAsXmlPropertyLists)
{
    const nlohmann::json list = {
        "王者荣耀",
        "a & <b>",
        "",
        { { "vid", "12" }, { "title", "😀" }, { "count", 3 }, { "ratio", 0.5 }, { "on", true } },
        { 1, { "x" } },
    };
    auto path = Directories::documents() / "dataList" / "gamesSearchHistoyList";
    ASSERT_TRUE(PropertyList::write(path, list));
    auto text = readFile(path);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with("<?xml")) << *text;
    auto back = PropertyList::read(path);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, list);

    // A property list has no null; it is written as the empty text.
    ASSERT_TRUE(PropertyList::write(path, nlohmann::json::array({ nullptr, "a" })));
    EXPECT_EQ(*PropertyList::read(path), nlohmann::json::array({ "", "a" }));

    for (const char* bad : { "", "not a list", "<?xml version=\"1.0\"?><plist><array><string>" })
        EXPECT_FALSE(PropertyList::parse(bad)) << bad;
    EXPECT_FALSE(PropertyList::read(Directories::documents() / "dataList" / "missing"));
}

// A binary list whose text holds a NUL character is refused with an error: the
// property-list library would stop the whole process when such a text is read.
TEST_F(BundleTest, BinaryListsWithANulInATextAreRefused)
{
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string data;
        bool accepted;
    };
    const std::vector<Case> cases {
        { "UTF-16 text", binaryList({ "\x62\x4e\x2d\x65\x87"s }, 1), true },
        { "UTF-16 text with NUL", binaryList({ "\x63\x00\x61\x00\x00\x00\x62"s }, 1), false },
        { "ASCII text with NUL",
            binaryList({ "\x53"
                         "a\0b"s },
                1),
            false },
        { "long UTF-16 text with NUL", binaryList({ "\x6f\x10\x02\x00\x00\x00\x61"s }, 1), false },
        { "UTF-16 key with NUL", binaryList({ "\xd1\x01\x02"s, "\x62\x00\x6b\x00\x00"s, "\x51v"s }, 1), false },
        { "length past the end", binaryList({ "\x6f\x13\x7f\xff\xff\xff\xff\xff\xff\xff"s }, 1), false },
    };
    for (const auto& c : cases) {
        auto parsed = PropertyList::parse(c.data);
        EXPECT_EQ(parsed.has_value(), c.accepted) << c.name;
    }
    EXPECT_EQ(*PropertyList::parse(cases[0].data), "中文");
}

// What a binary list expands to is bounded before anything is made: shared references that
// name millions of values, plain nesting deeper than any list of the app, and a list that
// holds itself are refused as damaged; sharing within the bounds reads as the copies it
// stands for.
TEST_F(BundleTest, BinaryListsThatExpandPastTheBoundsAreRefused)
{
    struct Case {
        const char* name;
        std::string data;
    };
    std::vector<std::string> deep;
    for (int level = 0; level < 40'000; ++level)
        deep.push_back("\xA1" + bigEndian(static_cast<std::uint64_t>(level + 1), 2));
    deep.push_back("\x51x");
    const std::vector<Case> refused {
        { "20 levels of two", sharedLevels(20, 2, 1) },
        { "22 levels of two", sharedLevels(22, 2, 1) },
        { "6 levels of fourteen", sharedLevels(6, 14, 1) },
        // 116 bytes that name 131,071 values, a thousand times what a saved list holds.
        { "16 levels of two over a text of ten",
            sharedLevels(16, 2, 1,
                "\x5A"
                "0123456789") },
        { "40,000 plain levels", binaryList(deep, 2) },
        { "a list holding itself", binaryList({ "\xA2\x00\x01"s, "\xA1\x00"s }, 1) },
        { "a map holding itself", binaryList({ "\xD1\x01\x00"s, "\x51k"s }, 1) },
    };
    ASSERT_LT(refused[0].data.size(), 130u);
    for (const auto& c : refused) {
        auto parsed = PropertyList::parse(c.data);
        EXPECT_FALSE(parsed) << c.name;
    }

    // Ten levels of two, 1,024 copies of the text, are within the bounds.
    auto shared = PropertyList::parse(sharedLevels(10, 2, 1));
    ASSERT_TRUE(shared) << shared.error().message;
    const nlohmann::json* inner = &*shared;
    for (int level = 0; level < 10; ++level) {
        ASSERT_EQ(inner->size(), 2u);
        EXPECT_EQ((*inner)[0], (*inner)[1]);
        inner = &(*inner)[1];
    }
    EXPECT_EQ(*inner, "x");
    // A bundle list of the usual size still reads.
    nlohmann::json provinces = nlohmann::json::array();
    for (int i = 0; i < 40; ++i)
        provinces.push_back(
            { { "state", "省" + std::to_string(i) }, { "cities", nlohmann::json::array({ "a", "b", "c" }) } });
    auto xml = PropertyList::toXML(provinces);
    ASSERT_TRUE(xml);
    EXPECT_EQ(PropertyList::parse(*xml), provinces);
}

// A binary list of one empty list whose offset table fills `bytes` bytes, every offset
// naming that list: it declares a million objects that nothing reaches.
std::string declaringObjects(std::size_t bytes)
{
    std::string data = "bplist00\xA0";
    data += std::string(bytes, '\x08');
    return data + std::string(6, '\0') + "\x01\x01" + bigEndian(bytes, 8) + bigEndian(0, 8) + bigEndian(9, 8);
}

// The memory the process held at most since the last reset, in kilobytes; none where the
// peak cannot be reset.
std::optional<long> peakSinceReset(bool reset)
{
    if (reset) {
        std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
        if (!clear)
            return std::nullopt;
        bool cleared = std::fputs("5", clear) >= 0;
        if (std::fclose(clear) != 0 || !cleared)
            return std::nullopt;
    }
    auto status = readFile("/proc/self/status");
    auto at = status ? status->find("VmHWM:") : std::string::npos;
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtol(status->c_str() + at + 6, nullptr, 10);
}

// A binary list whose table declares more objects than any list within the bounds holds is
// refused before anything is made for each of them: an 8 MiB table once cost 210 MB.
TEST_F(BundleTest, ABinaryTableDeclaringMoreObjectsThanAListHoldsIsRefusedBeforeItIsRead)
{
    auto list = declaringObjects(PropertyList::kMaxBytes - 64);
    auto before = peakSinceReset(true);
    auto parsed = PropertyList::parse(list);
    auto after = peakSinceReset(false);
    EXPECT_FALSE(parsed);
    if (before && after) {
        EXPECT_LT(*after - *before, 32 * 1024) << "kB held at most while the list was read";
    }
    // A table that declares what a list within the bounds may hold is read.
    auto few = PropertyList::parse(declaringObjects(8193));
    ASSERT_TRUE(few) << few.error().message;
    EXPECT_EQ(*few, nlohmann::json::array());
}

// A UTF-16 text of a binary list with a surrogate that has no partner reads with U+FFFD in
// its place, as every other text does; the rest of the text is kept.
TEST_F(BundleTest, ALoneSurrogateInABinaryTextReadsAsTheReplacementCharacter)
{
    struct Case {
        std::string units;
        std::string text;
    };
    const std::vector<Case> cases {
        { "\x63\x00\x61\xd8\x00\x00\x62"s,
            "a\xEF\xBF\xBD"
            "b" },
        { "\x62\xdc\x00\x00\x61"s,
            "\xEF\xBF\xBD"
            "a" },
        { "\x62\x00\x61\xd8\x3d"s, "a\xEF\xBF\xBD" },
        { "\x62\xd8\x3d\xde\x00"s, "\xF0\x9F\x98\x80" },
    };
    for (const auto& c : cases) {
        auto parsed = PropertyList::parse(binaryList({ "\xA1\x01"s, c.units }, 1));
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(*parsed, nlohmann::json::array({ c.text }));
    }
}

// The library builds and frees an XML list's tree recursively, so a list's nesting is bounded
// from its markup before the library sees it: 200,000 levels in 1.4 MB are refused without
// a crash, and markup that a reader skips (comments, CDATA, end tags with nothing open)
// makes no room for deeper nesting.
TEST_F(BundleTest, XmlListsNestedPastTheBoundAreRefusedBeforeTheLibraryReadsThem)
{
    auto nested = [](int levels, const std::string& before = "") {
        std::string xml = "<plist version=\"1.0\">" + before;
        for (int i = 0; i < levels; ++i)
            xml += "<array>";
        xml += "<string>x</string>";
        for (int i = 0; i < levels; ++i)
            xml += "</array>";
        return xml + "</plist>";
    };
    auto repeated = [](const std::string& part, int times) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += part;
        return text;
    };
    auto entities = [&](int texts, int references) {
        return "<plist><array>" + repeated("<string>a" + repeated("&amp;", references) + "b</string>", texts)
            + "</array></plist>";
    };
    std::string unclosed = "<plist>";
    for (int i = 0; i < 200'000; ++i)
        unclosed += "<array>";
    ASSERT_GT(unclosed.size(), 1'400'000u);
    std::string hidden;
    for (int i = 0; i < 600; ++i)
        hidden += "</array>";
    struct Case {
        const char* name;
        std::string xml;
        bool reads;
    } cases[] = {
        { "200,000 levels, never closed", unclosed, false },
        { "200,000 levels, closed", nested(200'000), false },
        { "600 levels", nested(600), false },
        { "600 levels after 600 end tags", nested(600, hidden), false },
        { "600 levels after a comment of end tags", nested(600, "<!--" + hidden + "-->"), false },
        { "600 levels after CDATA of end tags", nested(600, "<![CDATA[" + hidden + "]]>"), false },
        { "a document type that declares entities",
            "<!DOCTYPE plist [<!ENTITY a \"b\">]><plist><string>&a;</string></plist>", false },
        { "500 levels", nested(500), true },
        { "a comment and an empty list", "<?xml version=\"1.0\"?><!-- <array> --><plist><array/></plist>", true },
        // The library reads an entity reference by moving the rest of its text: a text of many
        // is refused before the library squares its length, while texts with a few each read.
        { "a text of 8,000 entity references", entities(1, 8000), false },
        { "a key of 8,000 entity references",
            "<plist><dict><key>" + repeated("&lt;", 8000) + "</key><true/></dict></plist>", false },
        { "a hundred texts of a hundred entity references", entities(100, 100), true },
        { "references in comments and CDATA",
            "<plist><array><!--" + repeated("&amp;", 8000) + "--><string><![CDATA[" + repeated("&", 40000)
                + "]]></string></array></plist>",
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = PropertyList::parse(c.xml);
        EXPECT_EQ(parsed.has_value(), c.reads) << (parsed ? std::string() : parsed.error().message);
    }
    // More values than any list of the app holds are refused from the markup too.
    std::string wide = "<plist><array>";
    for (int i = 0; i < 5000; ++i)
        wide += "<true/>";
    EXPECT_FALSE(PropertyList::parse(wide + "</array></plist>"));
}
}
