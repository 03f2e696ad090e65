// The own profile as its owner uses it: the eleven rows with their values, the sex and
// the birthday changed from the rows, a refused sex taken back, the age counted in
// calendar years, the rows that open the editor and the place pickers, and the title.

#include "Common/CustomTools.h"
#include "Controller/User/PersonalInfoEditViewController.h"
#include "Controller/User/PersonalInfoViewController.h"
#include "Controller/User/ProvinceViewController.h"
#include "MeScreenFixture.h"
#include "kit/foundation/Clock.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/Button.h"
#include "kit/ui/DatePickerSheet.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

#include <ctime>
#include <nlohmann/json.hpp>

namespace zun::test {
namespace {

// Route of the profile save; the sex and birthday changes in these tests go to it, so each test
// either answers it or holds its answer.
constexpr const char* kProfileSave = "/User/updateUserInfoAPI";

// Seconds since 1970 of a local date at noon.
double localNoon(int year, int month, int day)
{
    // mktime reads these fields as local time, and tm_isdst = -1 lets it decide whether daylight
    // saving applies. Noon keeps the result on the asked day even if that decision moves it by an
    // hour. For example, localNoon(2000, 1, 5) gives the seconds of 5 January 2000, 12:00 local.
    std::tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = 12;
    parts.tm_isdst = -1;
    return static_cast<double>(std::mktime(&parts));
}

class PersonalInfoProfileTest : public MeScreenFixture {
protected:
    // Pushes the page over a fresh root screen, then settles the push and lays out the window, so
    // the table's cells exist before a test reads them.
    std::shared_ptr<PersonalInfoViewController> showProfile()
    {
        auto root = show(BaseViewController::create());
        auto page = PersonalInfoViewController::create();
        page->setHidesBottomBarWhenPushed(true);
        root->navigationController()->pushViewController(page, true);
        settle();
        window()->layoutIfNeeded();
        return page;
    }
    static std::string valueOf(PersonalInfoViewController& page, kit::IndexPath row)
    {
        // Fetches the row's cell and then the label tagged kValueTag inside its content view. A
        // missing cell or label returns a marker string, so a failing comparison names what was
        // absent instead of dereferencing null.
        auto cell = page.baseTableView()->cellForRowAtIndexPath(row);
        if (!cell)
            return "<no row>";
        auto label = std::dynamic_pointer_cast<kit::Label>(
            cell->contentView()->viewWithTag(PersonalInfoViewController::kValueTag));
        return label ? label->text() : "<no value label>";
    }
    void tapRow(PersonalInfoViewController& page, kit::IndexPath row)
    {
        // Scrolls the row into view without animation and lays out first, since a row off screen
        // may have no cell; the tap then goes to the live cell.
        page.baseTableView()->scrollToRowAtIndexPath(row, kit::TableViewScrollPosition::None, false);
        window()->layoutIfNeeded();
        tap(*page.baseTableView()->cellForRowAtIndexPath(row));
    }
};

TEST_F(PersonalInfoProfileTest, TheRowsShowEveryFieldAndAnAbsentValueShowsEmpty)
{
    auto body = profile();
    body->zuno_no = "10086";
    body->sex = "男";
    body->signature = "一句话";
    body->address = "唐山市";
    // An absent job must show as an empty value, the "" expected for that row below.
    body->job = std::nullopt;
    body->company = "某公司";
    body->like = "游戏";
    body->remark = "说明";
    signInWithProfile(body);
    auto page = showProfile();
    EXPECT_TRUE(findText("个人资料"));
    struct RowCase {
        kit::IndexPath row;
        const char* title;
        const char* value;
    };
    // Rows are addressed as {section, row}: six in section 0, three in section 1 and two in
    // section 2, eleven in all. The age 20 and the star sign are not set here; they come from the
    // profile the fixture builds.
    const RowCase rows[] = {
        { { 0, 0 }, "Zun号", "10086" },
        { { 0, 1 }, "昵称", "我自己" },
        { { 0, 2 }, "年龄", "20" },
        { { 0, 3 }, "性别", "男" },
        { { 0, 4 }, "星座", "水瓶座" },
        { { 0, 5 }, "个性签名", "一句话" },
        { { 1, 0 }, "城市", "唐山市" },
        { { 1, 1 }, "职业", "" },
        { { 1, 2 }, "公司", "某公司" },
        { { 2, 0 }, "兴趣爱好", "游戏" },
        { { 2, 1 }, "个人说明", "说明" },
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.title);
        page->baseTableView()->scrollToRowAtIndexPath(r.row, kit::TableViewScrollPosition::None, false);
        window()->layoutIfNeeded();
        auto cell = page->baseTableView()->cellForRowAtIndexPath(r.row);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel()->text(), r.title);
        EXPECT_EQ(valueOf(*page, r.row), r.value);
        // Only the first row, the Zun number, has no accessory view; every other row must show
        // one.
        EXPECT_EQ(cell->accessoryView() != nullptr, std::string(r.title) != "Zun号") << "the disclosure mark";
    }
    // Back to the top, so the rendered image shows the first rows.
    page->baseTableView()->scrollToRowAtIndexPath({ 0, 0 }, kit::TableViewScrollPosition::Top, false);
    renderPNG();
}

TEST_F(PersonalInfoProfileTest, TextRowsOpenTheEditorWithTheirAttributeAndTheCityRowOpensTheProvinces)
{
    struct OpenCase {
        kit::IndexPath row;
        const char* title;
        std::int32_t attribute;
    };
    // The numbers are the attribute the editor must receive for each row. Here 0 is no editor
    // attribute; it marks the city row, which must open the province list instead.
    const OpenCase cases[] = {
        { { 0, 1 }, "昵称", 1 },
        { { 0, 5 }, "个性签名", 5 },
        { { 1, 1 }, "职业", 7 },
        { { 1, 2 }, "公司", 8 },
        { { 2, 0 }, "兴趣爱好", 9 },
        { { 2, 1 }, "个人说明", 10 },
        { { 1, 0 }, "城市", 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case signs in and shows a fresh page, so the screen pushed by the previous case is
        // not what this case finds on top.
        signInWithProfile();
        auto page = showProfile();
        tapRow(*page, c.row);
        settle();
        if (c.attribute == 0) {
            auto provinces = visible<ProvinceViewController>();
            ASSERT_TRUE(provinces);
            EXPECT_TRUE(provinces->hidesBottomBarWhenPushed());
            continue;
        }
        auto editor = visible<PersonalInfoEditViewController>();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->title(), c.title);
        EXPECT_EQ(editor->attribute(), c.attribute);
        EXPECT_TRUE(editor->hidesBottomBarWhenPushed());
    }
}

TEST_F(PersonalInfoProfileTest, ASexShowsAtOnceAndARefusedOneIsTakenBack)
{
    for (bool accepted : { true, false }) {
        SCOPED_TRACE(accepted ? "accepted" : "refused");
        // Requests are cleared so this round's save is the one waited for, and the answer is held
        // so the page can be read before the answer arrives.
        server().clearRequests();
        server().hold(apiRoute(kProfileSave), StandInAnswer::json(accepted ? R"({"code":1})" : R"({"code":0})"));
        auto body = signInWithProfile();
        body->sex = "男";
        auto page = showProfile();
        tapRow(*page, { 0, 3 });
        settle();
        ASSERT_EQ(kit::ActionSheet::visibleSheets().size(), 1u);
        EXPECT_EQ(kit::ActionSheet::visibleSheets().front()->title(), "设置性别");
        tap("女");
        settle();
        // The new sex is written to the profile and to the row at once, while the answer is still
        // held.
        EXPECT_EQ(body->sex, "女");
        EXPECT_EQ(valueOf(*page, { 0, 3 }), "女") << "shown before the answer";
        auto sent = waitForRequest(kProfileSave);
        EXPECT_EQ(sent.formValue("uid"), "7");
        auto fields = sent.formValue("fields").value_or("");
        // The "fields" form value is a JSON object that contains a line break. Parsed, it must
        // hold only the sex, sent as the string "0" for this choice.
        EXPECT_NE(fields.find('\n'), std::string::npos);
        EXPECT_EQ(nlohmann::json::parse(fields, nullptr, false), (nlohmann::json { { "sex", "0" } }));
        // Releasing the held answer: code 1 keeps the new value, code 0 makes the page put the
        // previous sex back in both the profile and the row.
        server().release();
        runFor(0.3);
        window()->layoutIfNeeded();
        EXPECT_EQ(body->sex, accepted ? "女" : "男");
        EXPECT_EQ(valueOf(*page, { 0, 3 }), accepted ? "女" : "男");
    }
}

TEST_F(PersonalInfoProfileTest, AgeCountsCalendarYears)
{
    struct AgeCase {
        double birth, now;
        int age;
    };
    // Ages count birthdays reached. From 29 February 2000 to 28 February 2021 is 20, because in a
    // year without 29 February the birthday is reached only on 1 March. From 31 December 1990 to
    // 30 December 1991 is still 0. In the last case, 0001-01-02 to 2020-01-01 spans 2019 years
    // less one, since 1 January comes before 2 January: 2018.
    const AgeCase cases[] = {
        { localNoon(2000, 1, 5), localNoon(2020, 1, 1), 19 }, // 7,301 days: twenty 365-day years, not twenty birthdays
        { localNoon(2000, 1, 5), localNoon(2020, 1, 5), 20 },
        { localNoon(2000, 2, 29), localNoon(2021, 2, 28), 20 },
        { localNoon(2000, 2, 29), localNoon(2021, 3, 1), 21 },
        { localNoon(1990, 12, 31), localNoon(1991, 12, 30), 0 },
        { localNoon(1990, 6, 15), localNoon(2024, 6, 15), 34 },
        // A birth date far outside the calendar counts from the earliest date kept, 0001-01-02.
        { -1e300, localNoon(2020, 1, 1), 2018 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(PersonalInfoViewController::ageInYears(c.birth, c.now), c.age) << c.birth << " → " << c.now;
}

TEST_F(PersonalInfoProfileTest, ABirthdaySetsAgeAndStarSignAfterTheAnswerAndAFutureOneIsRefusedOnThePhone)
{
    answer(kProfileSave, R"({"code":1})");
    auto body = signInWithProfile();
    body->age = std::nullopt;
    body->star = std::nullopt;
    auto page = showProfile();
    // The page keeps one date picker, set up before anything is tapped. It must pick dates only
    // and start at the fixed time checked below.
    auto picker = page->dateSelectionVC();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->datePickerMode(), kit::DatePickerMode::Date);
    EXPECT_EQ(picker->minuteInterval(), 5);
    EXPECT_TRUE(picker->hideNowButton());
    EXPECT_DOUBLE_EQ(picker->date(), 978307200);

    // Taken before the tap, so now + 86400 is a day in the future.
    const double now = kit::Clock::current().now();
    tapRow(*page, { 0, 2 });
    settle();
    EXPECT_TRUE(picker->isVisible());
    // A birthday one day ahead must be refused on the phone: a message shows and no save request
    // is sent.
    page->didSelectDate(*picker, now + 86400);
    settle(0.5);
    EXPECT_TRUE(server().requestsTo(apiRoute(kProfileSave)).empty());
    EXPECT_TRUE(findText("请选择正确出生日期"));

    // Twenty years and a day ago, by the calendar.
    std::time_t today = static_cast<std::time_t>(now);
    std::tm parts {};
    // localtime_r splits now into local fields, and 20 years and 1 day are taken off them. mktime
    // then normalizes the fields in place; for example, a day 0 becomes the last day of the month
    // before. The same normalized parts give the expected "%Y-%m-%d" text.
    localtime_r(&today, &parts);
    parts.tm_year -= 20;
    parts.tm_mday -= 1;
    parts.tm_isdst = -1;
    const double birth = static_cast<double>(std::mktime(&parts));
    page->didSelectDate(*picker, birth);
    auto sent = waitForRequest(kProfileSave);
    // value_or("null") makes a missing field parse as JSON null, so the comparison fails instead
    // of parsing an empty text.
    auto fields = nlohmann::json::parse(sent.formValue("fields").value_or("null"), nullptr, false);
    char expected[16];
    std::strftime(expected, sizeof expected, "%Y-%m-%d", &parts);
    EXPECT_EQ(fields, (nlohmann::json { { "birthday", expected } }));
    // Age and star sign change only after the accepted answer, so the test waits. Twenty years and
    // a day before today gives age 20.
    ASSERT_TRUE(runUntil([&] { return body->age == "20"; }));
    // The expected star sign is CustomTools' sign for the birth date followed by "座".
    EXPECT_EQ(body->star, CustomTools::getAstroWithDate(birth) + "座");
    window()->layoutIfNeeded();
    EXPECT_EQ(valueOf(*page, { 0, 2 }), "20");
}

TEST_F(PersonalInfoProfileTest, ARefusedBirthdayLeavesAgeAndStarSign)
{
    // The save is refused with a code other than 1, so the page must keep the profile's age and
    // star sign.
    answer(kProfileSave, R"({"code":22008,"message":"生日不合法"})");
    auto body = signInWithProfile();
    auto page = showProfile();
    // 400 days ago is in the past, so the phone sends it; the refusal comes only from the answer.
    page->didSelectDate(*page->dateSelectionVC(), kit::Clock::current().now() - 86400 * 400);
    waitForRequest(kProfileSave);
    // runFor gives the refusal time to be handled. The age 20 and 水瓶座 checked next are the
    // profile's values from before the change.
    runFor(0.3);
    EXPECT_EQ(body->age, "20");
    EXPECT_EQ(body->star, "水瓶座");
}

}
}
