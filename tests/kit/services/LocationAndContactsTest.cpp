// The kit's position and address book: the setting `location` as a position source with
// malformed values refused, answers that come after a stop are dropped, and the vCard
// forms that phones export.

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/services/AddressBook.h"
#include "kit/services/LocationManager.h"
#include "support/Fixture.h"

#include <chrono>
#include <memory>
#include <optional>

namespace zun::test {
namespace {

// Tests the kit's position and address book without any service.
// StandardPositionSource::fromSetting parses the `location` setting. LocationManager delivers from
// that setting through the main run loop, which runUntil and runFor from the Fixture pump.
// AddressBook::parseVCards reads several vCard forms. The setting is process-wide, so every test
// that sets it clears it again: the plain TEST at its end, and LocationManagerTest in TearDown.
TEST(LocationSettingTest, ReadsLatitudeCommaLongitudeAndRefusesAnythingElse)
{
    struct Case {
        const char* setting;
        std::optional<kit::Coordinate> fix;
    };
    // Spaces around either number are accepted. A latitude past ±90, a longitude past ±180, one or
    // three fields, words and nan are all refused.
    const Case cases[] = {
        { "31.25,121.5", kit::Coordinate { 31.25, 121.5 } },
        { " -33.875 , 151.25 ", kit::Coordinate { -33.875, 151.25 } },
        { "", std::nullopt },
        { "31.25", std::nullopt },
        { "91,0", std::nullopt },
        { "0,181", std::nullopt },
        { "abc,def", std::nullopt },
        { "1,2,3", std::nullopt },
        { "nan,1", std::nullopt },
    };
    for (const auto& c : cases) {
        kit::Settings::set("location", c.setting);
        auto fix = kit::StandardPositionSource::fromSetting();
        ASSERT_EQ(fix.has_value(), c.fix.has_value()) << c.setting;
        if (c.fix) {
            EXPECT_EQ(fix->latitude, c.fix->latitude) << c.setting;
            EXPECT_EQ(fix->longitude, c.fix->longitude) << c.setting;
        }
    }
    // A plain TEST has no TearDown, so the setting is cleared here.
    kit::Settings::set("location", "");
}

class LocationRecorder : public kit::LocationManagerDelegate {
public:
    void didUpdateLocation(kit::LocationManager&, const kit::Coordinate& location) override
    {
        fixes.push_back(location);
    }
    // Only the number of failures matters to these tests, so the error itself is not kept.
    void didFailWithError(kit::LocationManager&, const kit::Error&) override { ++failures; }
    std::vector<kit::Coordinate> fixes;
    int failures = 0;
};

class LocationManagerTest : public Fixture {
protected:
    void TearDown() override
    {
        kit::Settings::set("location", "");
        Fixture::TearDown();
    }
};

TEST_F(LocationManagerTest, AFixReachesTheDelegateOnlyWhileUpdatesRun)
{
    kit::Settings::set("location", "10.5,20.25");
    auto recorder = std::make_shared<LocationRecorder>();
    auto manager = kit::LocationManager::create();
    manager->setDelegate(recorder);
    manager->startUpdatingLocation();
    ASSERT_TRUE(runUntil([&] { return !recorder->fixes.empty(); }));
    EXPECT_EQ(recorder->fixes.front().latitude, 10.5);
    EXPECT_EQ(recorder->fixes.front().longitude, 20.25);

    // Stop, start and stop in one turn of the run loop. Any answer the second start scheduled must
    // be dropped, and runFor(0.3) gives it time to show up if it is not.
    manager->stopUpdatingLocation();
    manager->startUpdatingLocation();
    manager->stopUpdatingLocation();
    runFor(0.3);
    EXPECT_EQ(recorder->fixes.size(), 1u) << "an answer after the stop is dropped";

    // With the setting empty there is no position, so the same manager's next start must reach
    // didFailWithError.
    kit::Settings::set("location", "");
    manager->startUpdatingLocation();
    ASSERT_TRUE(runUntil([&] { return recorder->failures == 1; }));
}

TEST(VCardTest, ReadsTheFormsPhonesExport)
{
    // The cards: a CRLF 3.0 card with two TEL lines, an LF-only 2.1 card with a quoted-printable
    // name and a bare CELL parameter, a 4.0 card with a folded FN line, a group prefix and a tel:
    // URI, and a card with an escaped semicolon. The TEL line after the last END sits outside any
    // card.
    auto people = kit::AddressBook::parseVCards(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;John;;;\r\nTEL;TYPE=CELL:+1 555-0100\r\nTEL:555-0101\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E7=8E=8B;=E4=BA=94;;;\nTEL;CELL:1\nEND:"
        "VCARD\n"
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Long\r\n Name\r\nitem1.TEL;VALUE=uri:tel:+44 20\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nN:O\\;Brien;Pat;;;\r\nEND:VCARD\r\n"
        "TEL:outside a card\r\n");
    // Four cards. The stray TEL line adds neither a person nor a number.
    ASSERT_EQ(people.size(), 4u);
    EXPECT_EQ(people[0].lastName, "Doe");
    EXPECT_EQ(people[0].firstName, "John");
    EXPECT_EQ(people[0].phoneNumbers, (std::vector<std::string> { "+1 555-0100", "555-0101" }));
    EXPECT_EQ(people[1].lastName, "王");
    EXPECT_EQ(people[1].firstName, "五");
    // The fold's line break and leading space are removed, giving "LongName". A card with only FN
    // fills firstName and leaves lastName unset.
    EXPECT_EQ(people[2].firstName, "LongName");
    EXPECT_FALSE(people[2].lastName);
    EXPECT_EQ(people[2].phoneNumbers, (std::vector<std::string> { "+44 20" }));
    // The escaped semicolon stays in the surname instead of splitting the field.
    EXPECT_EQ(people[3].lastName, "O;Brien");
    EXPECT_TRUE(people[3].phoneNumbers.empty());
}

// Quoted-printable soft line breaks ("=" at the end of a line) join the lines of a value
// that names the encoding, in any case and even split by a fold; without it, "=" ends the
// value. A value continued a hundred thousand times (300 KB) is read at once.
TEST(VCardTest, SoftLineBreaksJoinOnlyQuotedPrintableValues)
{
    // One hundred thousand copies of "a=\n": 300,000 bytes that must join into one value of
    // 100,000 letters.
    std::string continued;
    for (int i = 0; i < 100000; ++i)
        continued += "a=\n";
    struct Case {
        std::string line;
        std::string lastName;
        std::string firstName;
    };
    // The rows: a fold inside the parameter value still names the encoding, and a lowercase
    // parameter still counts. With no encoding, "x=" ends at the line break, and the next line,
    // which has no colon, adds nothing, so firstName stays empty.
    const Case cases[] = {
        { "N;ENCODING=QUOTED-PRINTABLE:" + continued + ";b;;;", std::string(100000, 'a'), "b" },
        { "N;CHARSET=UTF-8;ENCODING=QUOTED-\r\n PRINTABLE:=E7=8E=\r\n=8B;=E4=BA=94;;;", "王", "五" },
        { "N;encoding=quoted-printable:x=\r\ny;z;;;", "xy", "z" },
        { "N:x=\r\ny;z;;;", "x=", "" },
    };
    const auto start = std::chrono::steady_clock::now();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        auto people = kit::AddressBook::parseVCards("BEGIN:VCARD\r\n" + c.line + "\r\nEND:VCARD\r\n");
        ASSERT_EQ(people.size(), 1u);
        EXPECT_EQ(people[0].lastName, c.lastName);
        // firstName is optional; value_or lets an unset name compare equal to "".
        EXPECT_EQ(people[0].firstName.value_or(""), c.firstName);
    }
    // A generous guard only: joining by searching the whole line at each break took tens of
    // seconds here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}
}
