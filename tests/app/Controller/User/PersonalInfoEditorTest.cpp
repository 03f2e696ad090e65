// The one-field editor and the two place pickers of the own profile: every field saved as
// a one-key JSON text and written into the profile only once the server accepts it, a
// refused save that leaves the profile and the typed text alone, the QQ number and the
// e-mail address kept off the console, the provinces in the numeric order of the place
// list, and a chosen city shown at once and taken back when the server refuses it.

#include "Controller/User/CityViewController.h"
#include "Controller/User/PersonalInfoEditViewController.h"
#include "Controller/User/ProvinceViewController.h"
#include "MeScreenFixture.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/PropertyList.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"
#include "support/ProgressStatusCheck.h"

#include <nlohmann/json.hpp>
#include <string>

namespace zun::test {
namespace {

// The one save route used by every field editor and by the city picker.
constexpr const char* kSave = "/User/updateUserInfoAPI";

class PersonalInfoEditorTest : public MeScreenFixture {
protected:
    // Clears the resource path so the bundle folder set by the province test does not affect later
    // tests.
    void TearDown() override
    {
        kit::Bundle::main().setResourcePath({});
        MeScreenFixture::TearDown();
    }
    // Shows a bare root and pushes the editor for the attribute over it.
    std::shared_ptr<PersonalInfoEditViewController> pushEditor(std::int32_t attribute, const std::string& title)
    {
        auto root = show(BaseViewController::create());
        auto editor = PersonalInfoEditViewController::create();
        editor->setTitle(title);
        editor->setAttribute(attribute);
        editor->setHidesBottomBarWhenPushed(true);
        root->navigationController()->pushViewController(editor, true);
        settle();
        return editor;
    }
    // Pushes the province list over the root, as the own profile's "城市" row does.
    std::shared_ptr<ProvinceViewController> pushProvinces(const std::shared_ptr<BaseViewController>& root)
    {
        auto provinces = ProvinceViewController::create();
        provinces->setHidesBottomBarWhenPushed(true);
        root->navigationController()->pushViewController(provinces, true);
        settle();
        return provinces;
    }
};

TEST_F(PersonalInfoEditorTest, EveryFieldIsSentAsItsOwnKeyAndWrittenIntoTheProfileOnceAccepted)
{
    struct FieldCase {
        std::int32_t attribute;
        const char* title;
        const char* key;
        // A pointer to the UserBody member, so one loop can check each field's update.
        std::optional<std::string> UserBody::*field;
        std::string typed;
    };
    // The typed values include URL-special characters, a blank-only line, a leading-zero QQ number
    // and an invalid e-mail. Each must come back unchanged as a JSON string.
    const FieldCase cases[] = {
        { 1, "昵称", "nickname", &UserBody::nickname, "新名字" },
        { 5, "个性签名", "signature", &UserBody::signature, "a&b=c+d#e" },
        { 7, "职业", "job", &UserBody::job, "程序员" },
        { 8, "公司", "company", &UserBody::company, "某公司" },
        { 9, "兴趣爱好", "like", &UserBody::like, "游戏" },
        { 10, "个人说明", "remark", &UserBody::remark, "   " },
        { 11, "QQ", "qq", &UserBody::qq, "0012345" },
        { 12, "邮箱", "email", &UserBody::email, "not an address" },
    };
    answer(kSave, R"({"code":1})");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.title);
        server().clearRequests();
        auto body = signInWithProfile();
        (*body).*c.field = "旧的值";
        auto editor = pushEditor(c.attribute, c.title);
        EXPECT_TRUE(findText(c.title)) << "the title";
        EXPECT_EQ(editor->textField()->placeholder(), "旧的值");
        EXPECT_EQ(editor->textField()->text(), "") << "the old value is only the placeholder";
        EXPECT_TRUE(editor->textField()->isFirstResponder());

        editor->textField()->setText(c.typed);
        tap(*editor->sureBtn());
        auto sent = waitForRequest(kSave);
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.formValue("uid"), "7");
        auto fields = sent.formValue("fields").value_or("");
        // fields holds pretty-printed JSON, so it contains a newline.
        EXPECT_NE(fields.find('\n'), std::string::npos) << "pretty-printed";
        auto parsed = nlohmann::json::parse(fields, nullptr, false);
        // "0012345" stays a string rather than a number, so its leading zeros survive.
        EXPECT_EQ(parsed, (nlohmann::json { { c.key, c.typed } })) << "one key, the value always a string";
        // The profile field changes only once the accepted answer has arrived.
        ASSERT_TRUE(runUntil([&] { return (*body).*c.field == c.typed; }));
        settle();
        EXPECT_NE(visibleScreen(), editor) << "the editor goes back after the save";
    }
}

TEST_F(PersonalInfoEditorTest, ARefusedSaveKeepsTheProfileAndTheTypedTextAndAnEmptyLineSendsNothing)
{
    // A refusal carrying its own message.
    answer(kSave, R"({"code":22001,"message":"昵称已存在"})");
    auto body = signInWithProfile();
    auto editor = pushEditor(1, "昵称");
    // An empty line sends no request at all.
    tap(*editor->sureBtn());
    settle(0.5);
    EXPECT_TRUE(server().requestsTo(apiRoute(kSave)).empty()) << "an empty line is not sent";

    editor->textField()->setText("重名");
    tap(*editor->sureBtn());
    waitForRequest(kSave);
    settle(0.5);
    // After the refusal, the nickname, the visible screen and the typed text all stay as they
    // were.
    EXPECT_EQ(body->nickname, "我自己");
    EXPECT_EQ(visibleScreen(), editor);
    EXPECT_EQ(editor->textField()->text(), "重名");
    renderPNG();
}

// The server's refusal of a long signature is one of the longer messages of the error table:
// the toast shows it whole on the narrow screen.
TEST_F(PersonalInfoEditorTest, ARefusedSignatureShowsTheWholeReasonInTheToast)
{
    // The answer carries only a code; the toast text checked below comes from the app's own table.
    answer(kSave, R"({"code":20084})");
    auto body = signInWithProfile();
    body->signature = "旧签名";
    auto editor = pushEditor(5, "个性签名");
    ASSERT_TRUE(editor->textField()->isFirstResponder());
    // insertText types through the window into the focused field, unlike setText.
    window()->insertText("这是一条超过三十个字符的个性签名，用来试一试服务器会不会拒绝它的长度");
    tap("保存");
    waitForRequest(kSave);
    ASSERT_TRUE(runUntil([] { return kit::ProgressHUD::status() == "个性签名长度不能超过30个字符"; }));
    EXPECT_EQ(kit::ProgressHUD::state(), kit::ProgressHUDState::Error);
    EXPECT_TRUE(progressStatusShownWhole(*window()));
    renderPNG();
    EXPECT_EQ(body->signature, "旧签名") << "the profile keeps what the server has";
    settle();
}

TEST_F(PersonalInfoEditorTest, ASaveAnsweredAfterTheEditorWasLeftStillCountsAndPopsNothingMore)
{
    // The save is held, so the editor is left before its answer arrives.
    server().hold(apiRoute(kSave), StandInAnswer::json(R"({"code":1})"));
    auto body = signInWithProfile();
    auto editor = pushEditor(7, "职业");
    auto root = editor->navigationController()->viewControllers().front();
    editor->textField()->setText("设计师");
    tap(*editor->sureBtn());
    waitForRequest(kSave);
    tap(*editor->returnBtn());
    settle();
    EXPECT_EQ(visibleScreen(), root);
    server().release();
    // The late answer still updates the profile.
    ASSERT_TRUE(runUntil([&] { return body->job == "设计师"; }));
    settle();
    // The root stays visible because the answer pops nothing further.
    EXPECT_EQ(visibleScreen(), root);
}

TEST_F(PersonalInfoEditorTest, TheQQNumberAndTheEmailAddressNeverReachTheConsole)
{
    answer(kSave, R"({"code":1})");
    signInWithProfile();
    const std::pair<std::int32_t, std::string> secrets[] = { { 11, "98765432" }, { 12, "me@example.org" } };
    for (auto const& [attribute, value] : secrets) {
        server().clearRequests();
        auto editor = pushEditor(attribute, "账号");
        editor->textField()->setText(value);
        // Captures stderr from the tap until the save has settled.
        testing::internal::CaptureStderr();
        tap(*editor->sureBtn());
        waitForRequest(kSave);
        settle();
        auto console = testing::internal::GetCapturedStderr();
        EXPECT_EQ(console.find(value), std::string::npos) << console;
    }
}

TEST_F(PersonalInfoEditorTest, ProvincesFollowTheNumericOrderOfTheListAndAMissingListGivesNone)
{
    auto folder = home() / "bundle";
    std::filesystem::create_directories(folder);
    // The keys "0", "1", "10" and "2" sort numerically, so 癸省 ("10") comes last, where string
    // order would put it before "2". In 丙省, "1" is listed first but 丙一市 ("0") still comes first.
    auto area = nlohmann::json::parse(R"({
        "0": { "甲省": { "0": { "甲一市": [] } } },
        "1": { "乙省": { "0": { "乙一市": [] } } },
        "10": { "癸省": { "0": { "癸一市": [] } } },
        "2": { "丙省": { "1": { "丙二市": [] }, "0": { "丙一市": [] } } }
    })");
    ASSERT_TRUE(kit::PropertyList::write(folder / "area.plist", area));
    kit::Bundle::main().setResourcePath(folder);
    auto provinces = ProvinceViewController::create();
    EXPECT_EQ(provinces->provinceArray(), (std::vector<std::string> { "甲省", "乙省", "丙省", "癸省" }));
    provinces->parseCityInfoWithIndexOfProvince(2);
    EXPECT_EQ(provinces->cityArray(), (std::vector<std::string> { "丙一市", "丙二市" }));

    // Without the file, the province list is empty.
    std::filesystem::remove(folder / "area.plist");
    EXPECT_TRUE(ProvinceViewController::create()->provinceArray().empty());
}

TEST_F(PersonalInfoEditorTest, AChosenCityShowsAtOnceReturnsPastBothPickersAndIsTakenBackWhenRefused)
{
    for (bool accepted : { true, false }) {
        SCOPED_TRACE(accepted ? "accepted" : "refused");
        server().clearRequests();
        // The held answer lets the city show before the server replies, and code 0 is the refusal.
        server().hold(apiRoute(kSave), StandInAnswer::json(accepted ? R"({"code":1})" : R"({"code":0})"));
        auto body = signInWithProfile();
        body->address = "北京市";
        auto root = show(BaseViewController::create());
        auto provinces = pushProvinces(root);
        EXPECT_TRUE(findText("省份"));
        if (accepted)
            renderPNG("_provinces");
        EXPECT_TRUE(shows("北京市"));
        // With no resource path set, the bundle's own list gives 34 provinces, and 河北省 has 11
        // cities, starting with 石家庄市.
        EXPECT_EQ(provinces->provinceArray().size(), 34u) << "every province of the bundle's list";
        tap("河北省");
        settle();
        auto cities = visible<CityViewController>();
        ASSERT_TRUE(cities);
        EXPECT_TRUE(shows("城市"));
        EXPECT_EQ(cities->cityArray().front(), "石家庄市");
        EXPECT_EQ(cities->cityArray().size(), 11u);
        if (accepted)
            renderPNG();

        ASSERT_TRUE(shows("唐山市"));
        tap("唐山市");
        // Only the city name is written into the profile, before any answer arrives.
        EXPECT_EQ(body->address, "唐山市") << "at once, without the province";
        settle();
        EXPECT_EQ(visibleScreen(), root) << "straight back, past the province list";
        auto sent = waitForRequest(kSave);
        EXPECT_EQ(nlohmann::json::parse(sent.formValue("fields").value_or("null"), nullptr, false),
            (nlohmann::json { { "address", "唐山市" } }));
        server().release();
        settle();
        runFor(0.3);
        // After the release, an accepted save keeps 唐山市 and a refused one restores 北京市.
        EXPECT_EQ(body->address, accepted ? "唐山市" : "北京市");
    }
}

}
}
