// The kit's position and address book: the setting `location` as a position source with
// malformed values refused, answers that come after a stop are dropped, and the vCard
// forms that phones export.

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/services/AddressBook.h"
#include "kit/services/LocationManager.h"
#include "support/Fixture.h"

#include <memory>
#include <optional>

namespace zun::test {
namespace {

TEST(LocationSettingTest, ReadsLatitudeCommaLongitudeAndRefusesAnythingElse)
{
    struct Case {
        const char* setting;
        std::optional<kit::Coordinate> fix;
    };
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
    kit::Settings::set("location", "");
}

class LocationRecorder : public kit::LocationManagerDelegate {
public:
    void didUpdateLocation(kit::LocationManager&, const kit::Coordinate& location) override
    {
        fixes.push_back(location);
    }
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

    manager->stopUpdatingLocation();
    manager->startUpdatingLocation();
    manager->stopUpdatingLocation();
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(recorder->fixes.size(), 1u) << "an answer after the stop is dropped";

    kit::Settings::set("location", "");
    manager->startUpdatingLocation();
    ASSERT_TRUE(runUntil([&] { return recorder->failures == 1; }));
}

TEST(VCardTest, ReadsTheFormsPhonesExport)
{
    auto people = kit::AddressBook::parseVCards(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;John;;;\r\nTEL;TYPE=CELL:+1 555-0100\r\nTEL:555-0101\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E7=8E=8B;=E4=BA=94;;;\nTEL;CELL:1\nEND:"
        "VCARD\n"
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Long\r\n Name\r\nitem1.TEL;VALUE=uri:tel:+44 20\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nN:O\\;Brien;Pat;;;\r\nEND:VCARD\r\n"
        "TEL:outside a card\r\n");
    ASSERT_EQ(people.size(), 4u);
    EXPECT_EQ(people[0].lastName, "Doe");
    EXPECT_EQ(people[0].firstName, "John");
    EXPECT_EQ(people[0].phoneNumbers, (std::vector<std::string> { "+1 555-0100", "555-0101" }));
    EXPECT_EQ(people[1].lastName, "王");
    EXPECT_EQ(people[1].firstName, "五");
    EXPECT_EQ(people[2].firstName, "LongName");
    EXPECT_FALSE(people[2].lastName);
    EXPECT_EQ(people[2].phoneNumbers, (std::vector<std::string> { "+44 20" }));
    EXPECT_EQ(people[3].lastName, "O;Brien");
    EXPECT_TRUE(people[3].phoneNumbers.empty());
}

}
}
