// Friend finding: the recommendation pages and keeps its list across segment switches, the
// address book's names line up with the server's answer for the numbers sent, the access
// prompt is asked once, and a refused or missing address book sends nothing.

#include "Common/Zun_Application.h"
#include "Controller/Discover/SeekFriendsViewController.h"
#include "Controller/User/OthersInfoViewController.h"
#include "DiscoverTestSupport.h"
#include "Model/User/AddressFriendsObject.h"
#include "Model/User/FriendsObject.h"
#include "Model/User/UserBody.h"
#include "View/CustomView/TabSegmentControl.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Settings.h"
#include "kit/services/AddressBook.h"
#include "kit/ui/AddressBookAccess.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/TableView.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace zun::test {
namespace {

constexpr const char* kSystem = "/Owner/getFriendBySystem";
constexpr const char* kPhone = "/Owner/getFriendByPhone";

std::string friendsAnswer(int count, int first = 1)
{
    nlohmann::json body = nlohmann::json::array();
    for (int n = first; n < first + count; ++n)
        body.push_back({ { "uid", std::to_string(200 + n) }, { "nickname", "推荐" + std::to_string(n) },
            { "rela", n == 1 ? 3 : 0 } });
    return nlohmann::json { { "code", 1 }, { "body", body } }.dump();
}

// Five people in the forms phones write: 3.0 with dashes and a second number, a card with
// a number and no name, the user's own number, a 2.1 card with a quoted-printable name and
// a folded formatted name, and one without any number.
constexpr const char* kContacts
    = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:张;三;;;\r\nFN:张三\r\n"
      "TEL;TYPE=CELL:138-0000-0001\r\nTEL;TYPE=HOME:010-1234\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:4.0\r\nTEL;VALUE=uri:tel:+86 (10) 555\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:自己;我;;;\r\nTEL:139-0000-0000\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E6=9D=8E;=E5=9B=\r\n"
      "=9B;;;\r\nTEL;CELL:137-0000-0002\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Wang\r\n  Wu\r\nTEL:555-1\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:无;号码;;;\r\nEND:VCARD\r\n";

class SeekFriendsScreenTest : public DiscoverFixture {
protected:
    void SetUp() override
    {
        DiscoverFixture::SetUp();
        signIn("7");
        auto body = std::make_shared<UserBody>();
        body->phone = "13900000000";
        body->zuno_no = "88";
        Zun_Application::sharedApplication().setUserbody(body);
        answer(kSystem, friendsAnswer(20));
    }
    void writeContacts(const std::string& text)
    {
        std::filesystem::create_directories(kit::AddressBook::folder());
        std::ofstream(kit::AddressBook::folder() / "people.vcf", std::ios::binary) << text;
    }
    static std::size_t recommended(const SeekFriendsViewController& screen)
    {
        auto list = screen.friendsObj();
        return list && list->body ? list->body->size() : 0;
    }
    static bool footerShown(const BaseViewController& screen)
    {
        auto footer = screen.refreshFootView();
        return footer && screen.baseTableView()->tableFooterView() == footer;
    }
    bool answerPrompt(long index)
    {
        if (!runUntil([] { return !kit::AlertView::visibleAlerts().empty(); }))
            return false;
        auto alert = kit::AlertView::visibleAlerts().front();
        // The alert names the app by its display name.
        EXPECT_EQ(alert->title(), "“Zun”想访问您的通讯录");
        alert->clickButtonAtIndex(index);
        return true;
    }
};

TEST_F(SeekFriendsScreenTest, AddressBookNamesLineUpWithTheAnswerForTheNumbersSent)
{
    writeContacts(kContacts);
    answer(kPhone, R"({"code":1,"body":[
        {"phone":"13800000001","is_register":1,"uid":"301","nickname":"三","rela":0},
        {"phone":"+86 (10) 555","is_register":0},
        {"phone":"13700000002","is_register":1,"uid":"302","nickname":"四","rela":1},
        {"phone":"5551","is_register":0},
        {"phone":"extra","is_register":0}]})");
    auto screen = show(SeekFriendsViewController::create());
    waitForRequest(kSystem);
    screen->segmentControl()->setSelectedSegmentIndex(1);
    ASSERT_TRUE(answerPrompt(1));
    auto sent = waitForRequest(kPhone);
    EXPECT_EQ(sent.formValue("uid"), "7");
    EXPECT_EQ(sent.formValue("phonestr"), "13800000001,+86 (10) 555,13700000002,5551");
    EXPECT_EQ(screen->nameList(), (std::vector<std::string> { "三张", "", "四李", "Wang Wu" }));
    ASSERT_TRUE(runUntil([&] { return screen->addressObj() != nullptr; }));
    layout();
    EXPECT_EQ(screen->baseTableView()->numberOfRowsInSection(0), 5);
    auto shown = texts();
    for (const char* text : { "三张", "四李", "Wang Wu", "关注", "取消关注", "邀请" })
        EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end()) << text;
    renderPNG();

    // The phone sends no text messages: the invitation does nothing.
    tap("Wang Wu");
    settle();
    EXPECT_TRUE(visible<SeekFriendsViewController>());
    EXPECT_EQ(SeekFriendsViewController::invitationBody("88"),
        "我在zun，我的zun号:88。#总有新奇在身边#" + kit::Settings::string("webSiteURL"));

    // A registered row opens the user's page with its item.
    tap("三张");
    settle();
    auto page = visible<OthersInfoViewController>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->uid(), "301");
    EXPECT_EQ(kit::AddressBookAccess::authorizationStatus(), kit::AddressBookAuthorization::Authorized);
}

TEST_F(SeekFriendsScreenTest, ARefusedOrMissingAddressBookSendsNothingAndIsAskedOnce)
{
    auto screen = show(SeekFriendsViewController::create());
    waitForRequest(kSystem);
    // No address book at all: no prompt, no request.
    screen->segmentControl()->setSelectedSegmentIndex(1);
    runFor(0.3);
    EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());

    writeContacts(kContacts);
    screen->segmentControl()->setSelectedSegmentIndex(0);
    screen->segmentControl()->setSelectedSegmentIndex(1);
    ASSERT_TRUE(answerPrompt(0));
    runFor(0.3);
    EXPECT_EQ(kit::AddressBookAccess::authorizationStatus(), kit::AddressBookAuthorization::Denied);

    // The answer is remembered: switching back and forth asks no more and sends nothing.
    screen->segmentControl()->setSelectedSegmentIndex(0);
    screen->segmentControl()->setSelectedSegmentIndex(1);
    runFor(0.3);
    EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
    EXPECT_TRUE(server().requestsTo(apiRoute(kPhone)).empty());
    EXPECT_FALSE(screen->addressObj());
    EXPECT_EQ(screen->baseTableView()->numberOfRowsInSection(0), 0);
}

TEST_F(SeekFriendsScreenTest, AFailedAddressAnswerIsReadAgainAndTheRecommendationIsKept)
{
    writeContacts(kContacts);
    kit::AddressBookAccess::setAuthorizationStatus(kit::AddressBookAuthorization::Authorized);
    answer(kPhone, R"({"code":0,"message":"忙"})");
    auto screen = show(SeekFriendsViewController::create());
    auto sent = waitForRequest(kSystem);
    EXPECT_EQ(sent.queryValue("uid"), "7");
    EXPECT_EQ(sent.queryValue("page"), "1");
    EXPECT_EQ(sent.queryValue("limit"), "20");
    ASSERT_TRUE(runUntil([&] { return recommended(*screen) == 20; }));
    EXPECT_TRUE(footerShown(*screen));

    screen->segmentControl()->setSelectedSegmentIndex(1);
    waitForRequest(kPhone);
    EXPECT_FALSE(footerShown(*screen)) << "the footer belongs to the recommendation";
    runFor(0.3);
    EXPECT_FALSE(screen->addressObj());

    // Back to the recommendation: its list and footer at once, without a request.
    screen->segmentControl()->setSelectedSegmentIndex(0);
    EXPECT_TRUE(footerShown(*screen));
    EXPECT_EQ(screen->baseTableView()->numberOfRowsInSection(0), 20);
    EXPECT_EQ(server().requestsTo(apiRoute(kSystem)).size(), 1u);

    // The address book is read again while no answer has come.
    answer(kPhone, R"({"code":1,"body":[{"phone":"13800000001","is_register":0}]})");
    screen->segmentControl()->setSelectedSegmentIndex(1);
    waitForRequest(kPhone, 2);
    ASSERT_TRUE(runUntil([&] { return screen->addressObj() != nullptr; }));
    EXPECT_EQ(screen->baseTableView()->numberOfRowsInSection(0), 1);

    // The next recommendation page appends.
    screen->segmentControl()->setSelectedSegmentIndex(0);
    answer(kSystem, friendsAnswer(5, 21));
    screen->loadmoreData();
    EXPECT_EQ(waitForRequest(kSystem, 2).queryValue("page"), "2");
    ASSERT_TRUE(runUntil([&] { return recommended(*screen) == 25; }));
    EXPECT_FALSE(footerShown(*screen));
}

}
}
