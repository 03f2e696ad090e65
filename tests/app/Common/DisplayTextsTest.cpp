#include "Category/DateTools.h"
#include "Common/CustomTools.h"
#include "kit/foundation/Text.h"
#include "kit/ui/ApplicationWindow.h"
#include "kit/ui/Screen.h"
#include "support/Fixture.h"
#include "support/ProgressStatusCheck.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <set>
#include <sstream>

using zun::CustomTools;
using zun::DateTools;

namespace {

// Local time is China Standard Time, without relying on the machine's time zone data.
class DisplayTextsTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        ::setenv("TZ", "CST-8", 1);
        ::tzset();
    }
    // 2014-12-15 12:00:00 local time, a Monday.
    static constexpr double kNow = 1418616000.0;
};

TEST_F(DisplayTextsTest, ErrorTextsFollowTheTableAndFallBackToNetworkError)
{
    struct Case {
        long long code;
        const char* text;
    } cases[] = {
        { 0, "网络错误" },
        { 1, "网络错误" },
        { 301, "网络错误" },
        { 300, "当前没有数据" },
        { 306, "用户不存在" },
        { 22006, "用户不存在" },
        { 20069, "" },
        { 20071, "" },
        { 20070, "网络错误" },
        { 900001, "只能删除自己的照片!" },
        { 900002, "照片不存在！" },
        { 22008, "生日不合法" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(CustomTools::getErrorMessageWithCode(c.code), c.text) << c.code;
}

// Every message of the error table shows whole in the error toast on the narrowest screen:
// the codes are read from the table itself, so that a message added later is checked too.
TEST_F(DisplayTextsTest, EveryErrorTextShowsWholeInTheToastAt320Points)
{
    std::ifstream in(std::filesystem::path(ZUN_SOURCE_DIR) / "app/Common/CustomTools.cpp");
    std::ostringstream source;
    source << in.rdbuf();
    const std::string text = source.str();
    static const std::regex entry(R"(\{ (\d+), ")");
    std::set<long long> codes;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it)
        codes.insert(std::stoll((*it)[1].str()));
    ASSERT_GE(codes.size(), 40u);
    ASSERT_TRUE(codes.contains(20084));

    ASSERT_EQ(kit::Screen::mainScreen().bounds().size, kit::Size(320, 568));
    auto window = kit::ApplicationWindow::create(kit::Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    for (long long code : codes) {
        std::string message = CustomTools::getErrorMessageWithCode(code);
        CustomTools::dismissError(message);
        EXPECT_TRUE(zun::test::progressStatusShownWhole(*window)) << code;
    }
    advance(10);
}

TEST_F(DisplayTextsTest, RelativeAgeBoundaries)
{
    clock().advance(kNow - clock().now());
    struct Case {
        double ago;
        const char* text;
    } cases[] = {
        { 0, "0 秒前" },
        { -600, "0 秒前" },
        { 59, "59 秒前" },
        { 60, "1 分钟前" },
        { 3599, "59 分钟前" },
        { 3600, "1 小时前" },
        { 86399, "23 小时前" },
        { 86400, "1 天前" },
        { 29 * 86400 + 23 * 3600, "29 天前" },
        { 30 * 86400, "2014-11-15" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(CustomTools::convertTimeStamp(std::to_string(static_cast<long long>(kNow - c.ago))), c.text) << c.ago;
    // The stamp is read as whole seconds; the age in seconds is rounded by the format.
    EXPECT_EQ(CustomTools::convertTimeStamp("1418615940.9"), "1 分钟前");
    clock().advance(0.6);
    EXPECT_EQ(CustomTools::convertTimeStamp(kNow - 59), "60 秒前");
}

TEST_F(DisplayTextsTest, ChatTimesGoByElapsedTimeNotByCalendarDay)
{
    clock().advance(kNow - clock().now());
    struct Case {
        double ago;
        const char* text;
    } cases[] = {
        { -3600, "13:00" },
        { 3600, "11:00" },
        { 25 * 3600, "昨天 11:00" },
        { 47 * 3600, "昨天 13:00" }, // two calendar days back, still "yesterday"
        { 3 * 86400, "星期五 12:00" },
        { 6 * 86400 + 3600, "星期二 11:00" },
        { 7 * 86400, "2014年12月08日 12:00" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(CustomTools::showWXTime(kNow - c.ago), c.text) << c.ago;
    EXPECT_EQ(CustomTools::showYearMonthDayWithTimeStamp("1418616005"), "2014-12-15 12:00:05");
}

// Stamps far beyond any date (2^63 seconds and more, as text or number, or no number at
// all) show as the nearest of the earliest and latest dates kept, 0001-01-02 and 9999-12-30.
TEST_F(DisplayTextsTest, HugeTimeStampsShowAsTheNearestDateKept)
{
    clock().advance(kNow - clock().now());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct TextCase {
        const char* stamp;
        const char* age;
        const char* chat;
        const char* full;
    } texts[] = {
        { "99999999999999999999", "0 秒前", "08:00", "9999-12-30 08:00:00" },
        { "9223372036854775807", "0 秒前", "08:00", "9999-12-30 08:00:00" },
        { "-99999999999999999999", "0001-01-02", "0001年01月02日 08:00", "0001-01-02 08:00:00" },
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.stamp);
        EXPECT_EQ(CustomTools::convertTimeStamp(std::string(c.stamp)), c.age);
        EXPECT_EQ(CustomTools::showWXTime(std::string(c.stamp)), c.chat);
        EXPECT_EQ(CustomTools::showYearMonthDayWithTimeStamp(std::string(c.stamp)), c.full);
    }
    struct NumberCase {
        double stamp;
        const char* age;
        const char* chat;
        const char* full;
    } numbers[] = {
        { 9223372036854775808.0, "0 秒前", "08:00", "9999-12-30 08:00:00" },
        { 1e300, "0 秒前", "08:00", "9999-12-30 08:00:00" },
        { infinity, "0 秒前", "08:00", "9999-12-30 08:00:00" },
        { -1e19, "0001-01-02", "0001年01月02日 08:00", "0001-01-02 08:00:00" },
        { -infinity, "0001-01-02", "0001年01月02日 08:00", "0001-01-02 08:00:00" },
        { nan, "1970-01-01", "1970年01月01日 08:00", "1970-01-01 08:00:00" },
    };
    for (const auto& c : numbers) {
        SCOPED_TRACE(c.stamp);
        EXPECT_EQ(CustomTools::convertTimeStamp(c.stamp), c.age);
        EXPECT_EQ(CustomTools::showWXTime(c.stamp), c.chat);
        EXPECT_EQ(CustomTools::showYearMonthDayWithTimeStamp(c.stamp), c.full);
    }
}

// The same ends hold for every conversion of a time stamp to the calendar: a date's pattern
// and its calendar fields.
TEST_F(DisplayTextsTest, DatePatternsAndFieldsOfFarTimeStampsShowTheNearestDateKept)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double stamp;
        const char* text;
        int day, month, weekday;
    } cases[] = {
        { 9223372036854775808.0, "9999-12-30 08:00:00.000 周四", 30, 12, 5 },
        { 1e300, "9999-12-30 08:00:00.000 周四", 30, 12, 5 },
        { infinity, "9999-12-30 08:00:00.000 周四", 30, 12, 5 },
        { -1e19, "0001-01-02 08:00:00.000 周二", 2, 1, 3 },
        { -infinity, "0001-01-02 08:00:00.000 周二", 2, 1, 3 },
        { nan, "1970-01-01 08:00:00.000 周四", 1, 1, 5 },
        { -0.25, "1970-01-01 07:59:59.750 周四", 1, 1, 5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stamp);
        EXPECT_EQ(DateTools::stringWithFormat(c.stamp, "yyyy-MM-dd HH:mm:ss.SSS EEE"), c.text);
        EXPECT_EQ(kit::formatDate(c.stamp, "yyyy-MM-dd HH:mm:ss.SSS EEE"), c.text);
        EXPECT_EQ(DateTools::currentDay(c.stamp), c.day);
        EXPECT_EQ(DateTools::currentMonth(c.stamp), c.month);
        EXPECT_EQ(DateTools::weekday(c.stamp), c.weekday);
    }
}

TEST_F(DisplayTextsTest, DistanceBucketsAreClosedAtTheTop)
{
    struct Case {
        float metres;
        const char* text;
    } cases[] = {
        { -5, "100米以内" },
        { 100, "100米以内" },
        { 100.5f, "200米以内" },
        { 1000, "1公里以内" },
        { 1000.1f, "1.5公里以内" },
        { 5000, "5公里以内" },
        { 5001, "5.0公里" },
        { 12345, "12.3公里" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(CustomTools::getReadableDistance(c.metres), c.text) << c.metres;
}

TEST_F(DisplayTextsTest, ZodiacSigns)
{
    struct Case {
        int month, day;
        const char* sign;
    } cases[] = {
        { 1, 1, "魔羯" },
        { 1, 20, "水瓶" },
        { 2, 19, "双鱼" },
        { 2, 29, "双鱼" },
        { 3, 21, "白羊" },
        { 8, 22, "狮子" },
        { 8, 23, "处女" },
        { 12, 22, "魔羯" },
        { 12, 21, "射手" },
        { 2, 30, "" },
        { 4, 31, "" },
        { 13, 1, "" },
        { 0, 5, "" },
        { 5, 0, "" },
        { 5, 32, "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(CustomTools::getAstroWithMonth(c.month, c.day), c.sign) << c.month << "-" << c.day;
    EXPECT_EQ(CustomTools::getAstroWithDate(kNow), "射手");
}

TEST_F(DisplayTextsTest, DatePatternsAndTheTimeStampText)
{
    EXPECT_EQ(DateTools::stringWithFormat(kNow, DateTools::timestampFormatString()), "2014-12-15 12:00:00");
    EXPECT_EQ(DateTools::stringWithFormat(kNow, "yy/M/d 'at' HH"), "14/12/15 at 12");
    EXPECT_EQ(DateTools::weekday(kNow), 2);
    clock().advance(kNow + 0.5 - clock().now());
    EXPECT_EQ(DateTools::getCurrentDateTimeStampString(), "1418616000"); // %.f rounds half to even
}

}
