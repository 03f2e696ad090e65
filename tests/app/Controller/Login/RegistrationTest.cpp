// The registration as a person goes through it: the checks of the first step, the saved
// login that changes only for an account the server made, the code step, the profile
// step with its picture, birthday and sex and its chain of three requests, and the
// interests step with its paged strips, the choices it sends and the sign-in that closes
// the login flow.

#include "Common/LoginManager/LoginManager.h"
#include "Common/Zun_Application.h"
#include "Controller/Login/IntroduceViewController.h"
#include "Controller/Login/Reg_SelectInterestsViewController.h"
#include "Controller/Login/Reg_SetInfoViewController.h"
#include "Controller/Login/Reg_VerifyPhoneNumViewController.h"
#include "Controller/Login/RegisterViewController.h"
#include "View/Cell/Reg_SelectInterestsCell.h"
#include "View/Cell/RegisterCell.h"
#include "View/CustomView/UserHeadView.h"
#include "View/CustomView/ZunHotGameView.h"
#include "View/CustomView/ZunHotUserView.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Keychain.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImagePickerController.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"
#include "support/ScreenFixture.h"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace zun::test {
namespace {

// Frames computed from thirds of the screen width, compared to a thousandth of a point.
bool sameFrame(const kit::Rect& a, const kit::Rect& b)
{
    // w / 3 is exact for a width of 375 but gives 137.333… for 412. Sums of such thirds can differ
    // from the expected value in the last bits, so exact equality could fail.
    auto near = [](double x, double y) { return std::abs(x - y) < 0.001; };
    return near(a.x(), b.x()) && near(a.y(), b.y()) && near(a.width(), b.width()) && near(a.height(), b.height());
}

// Adds readers of the saved login (the account from user defaults, the password from the
// keychain), a way to place a picture in the photo library and pick it, a profile filler, and the
// two JSON lists that the interests screen loads.
class RegistrationTest : public ScreenFixture {
protected:
    static std::optional<std::string> savedAccount() { return kit::UserDefaults::standard().stringForKey("account"); }
    static std::optional<std::string> savedPassword()
    {
        return kit::Keychain::get(LoginManager::kKeychainService, LoginManager::kPasswordAccount);
    }
    // A picture in the photo library for the head.
    static std::filesystem::path libraryPicture()
    {
        // The library folder is created if missing. The file is overwritten on each call, so
        // repeated picks use the same picture.
        auto folder = kit::ImagePickerController::libraryDirectory();
        std::filesystem::create_directories(folder);
        auto path = folder / "head.png";
        // The picture is 300 by 200 and not square, yet the profile test expects a 180 by 180 head
        // image. The screen must therefore resize it.
        auto data = kit::Image::withColor(kit::Color::rgb(0.2, 0.5, 0.8), { 300, 200 }, 1)->pngData();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
        return path;
    }
    // Picks the library picture through the head sheet.
    void pickHead(Reg_SetInfoViewController& screen)
    {
        auto path = libraryPicture();
        // Tapping the head view opens the head sheet. Choosing the album opens a picker on the
        // library, and pickItem selects the file as a person would.
        tap(*screen.headview());
        settle();
        // An ASSERT inside a void helper only returns from the helper, so the calling test goes on
        // even if the sheet never appeared.
        ASSERT_TRUE(screen.headSheet() && screen.headSheet()->isVisible());
        tap("相册");
        settle();
        auto picker = visible<kit::ImagePickerController>();
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->sourceType(), kit::ImagePickerSourceType::PhotoLibrary);
        ASSERT_TRUE(picker->pickItem(path));
        settle();
    }
    // Fills all four rows through their row constants. The sex is a parameter because the profile
    // request turns it into a number: the tests expect 0 for 女 and 1 for 男.
    void fillProfile(Reg_SetInfoViewController& screen, const std::string& sex)
    {
        screen.field(Reg_SetInfoViewController::kNicknameRow)->setText("新玩家");
        screen.field(Reg_SetInfoViewController::kBirthdayRow)->setText("1990-05-04");
        screen.field(Reg_SetInfoViewController::kSexRow)->setText(sex);
        screen.field(Reg_SetInfoViewController::kQQRow)->setText("10001");
    }
    static std::string games()
    {
        // Four games, with g1 marked is_play. The tiles are w / 3 wide in a single row, so three
        // fit a page, g3 starts page 2, and g1 starts selected.
        return R"({"code":1,"body":[{"gid":"g0","title":"一"},{"gid":"g1","title":"二","is_play":1},
            {"gid":"g2","title":"三"},{"gid":"g3","title":"四"}]})";
    }
    static std::string users()
    {
        std::string body;
        // Builds seven objects, u0 to u6, each named after its index. Only the first object gets
        // no leading comma.
        for (int i = 0; i < 7; ++i)
            body += std::string(i ? "," : "") + R"({"uid":"u)" + std::to_string(i) + R"(","nickname":"玩家)"
                + std::to_string(i) + "\"}";
        // The tiles are w / 3 wide in two rows of 90, so six fit a page and the seventh user
        // starts page 2.
        return R"({"code":1,"body":[)" + body + "]}";
    }
};

TEST_F(RegistrationTest, TheFirstStepChecksThePhoneThenThePasswordAndSendsNothingElse)
{
    struct StepCase {
        const char* name;
        std::string phone;
        std::string password;
        const char* message;
    };
    // The phone is checked first: in the twelve-digit case, the 3-character password is never
    // reported. Ten and twelve digits are refused. Passwords of 5 and 13 characters are refused,
    // which brackets the allowed 6 to 12.
    const StepCase cases[] = {
        { "ten digits", "1380013800", "secret1", "手机号码格式不正确" },
        { "twelve digits and a bad password", "138001380001", "123", "手机号码格式不正确" },
        { "five characters", "13800138000", "12345", "密码长度在6-12位之间" },
        { "thirteen characters", "13800138000", std::string(13, 'a'), "密码长度在6-12位之间" },
    };
    auto screen = show(RegisterViewController::create());
    window()->layoutIfNeeded();
    // The shared form: 40-point input rows under a 20-point header, the red button below.
    double w = kit::Screen::mainScreen().bounds().width();
    auto table = screen->baseTableView();
    EXPECT_EQ(table->tableHeaderView()->frame().height(), 20);
    // The footer is 60 high: the 20 above the button plus the button's own 40. The button is w -
    // 40 wide, with 20 on each side.
    EXPECT_EQ(table->tableFooterView()->frame().size, kit::Size(w, 60));
    ASSERT_TRUE(screen->actionButton());
    EXPECT_EQ(screen->actionButton()->frame(), kit::Rect(20, 20, w - 40, 40));
    EXPECT_EQ(screen->actionButton()->backgroundColor(), kit::Color::rgb255(222, 61, 41));
    // The three rows are the region, the phone and the password, in that order.
    for (std::size_t i = 0; i < 3; ++i) {
        auto cell = screen->cell(i);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->frame().height(), 40);
        EXPECT_EQ(cell->reuseIdentifier(), "Cell");
        EXPECT_EQ(cell->selectionStyle(), kit::TableViewCellSelectionStyle::None);
        EXPECT_EQ(cell->backgroundColor(), kit::Color::whiteColor());
        EXPECT_EQ(cell->inputField()->frame(), kit::Rect(10, 5, w - 20, 30));
        EXPECT_EQ(cell->inputField()->clearButtonMode(), kit::TextFieldViewMode::WhileEditing);
    }
    EXPECT_TRUE(screen->cell(0)->accessoryView()) << "the region row carries the accessory";
    EXPECT_EQ(screen->cell(1)->accessoryType(), kit::TableViewCellAccessoryType::None);
    EXPECT_EQ(screen->field(1)->keyboardType(), kit::KeyboardType::NumberPad);
    EXPECT_EQ(screen->field(2)->returnKeyType(), kit::ReturnKeyType::Done);
    EXPECT_TRUE(screen->field(1)->isEditing()) << "the phone field takes the typing";
    // The region row holds fixed, disabled text, so only rows 1 and 2 can be typed into.
    EXPECT_EQ(screen->field(0)->text(), "中国大陆+86");
    EXPECT_FALSE(screen->field(0)->isEnabled());
    EXPECT_TRUE(screen->field(2)->isSecureTextEntry());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen->field(1)->setText(c.phone);
        screen->field(2)->setText(c.password);
        tap("下一步");
        EXPECT_TRUE(findText(c.message));
        settle();
    }
    // None of the refused cases reached the server.
    EXPECT_EQ(server().requestCount(), 0u);
    renderPNG();
}

TEST_F(RegistrationTest, ARefusedRegistrationKeepsTheSavedLoginAnAcceptedOneReplacesItAndGoesOn)
{
    kit::UserDefaults::standard().setString("account", "13900000000");
    kit::Keychain::set(LoginManager::kKeychainService, LoginManager::kPasswordAccount, "oldsecret");
    // The one-time refusal serves the first press. The lasting answer, with the string body "42",
    // serves the next one.
    server().answerOnce(apiRoute("/Login/registerAPI"), StandInAnswer::json(R"({"code":-1})"));
    answer("/Login/registerAPI", R"({"code":1,"body":"42"})");
    auto screen = show(RegisterViewController::create());

    screen->field(1)->setText("13800138000");
    screen->field(2)->setText("123456");
    tap("下一步");
    auto sent = waitForRequest("/Login/registerAPI");
    EXPECT_EQ(sent.formValue("type"), "phone");
    EXPECT_EQ(sent.formValue("value"), "13800138000");
    EXPECT_EQ(sent.formValue("password"), "123456");
    EXPECT_EQ(sent.formValue("client"), "2");
    EXPECT_EQ(sent.target().find("123456"), std::string::npos) << "the password is in the address";
    // Only waited on, not asserted. The checks after settle are what show nothing was saved.
    runUntil([] { return kit::ProgressHUD::state() == kit::ProgressHUDState::Error; });
    settle();
    EXPECT_EQ(visibleScreen(), screen);
    // The refused registration leaves the earlier saved account and password in place.
    EXPECT_EQ(savedAccount(), "13900000000");
    EXPECT_EQ(savedPassword(), "oldsecret");

    // The return key of a field sends as the button does.
    screen->field(2)->becomeFirstResponder();
    // Return in the password field sends the same request. Waiting for request 2 picks up this
    // second send.
    screen->field(2)->insertReturn();
    waitForRequest("/Login/registerAPI", 2);
    ASSERT_TRUE(runUntil([&] { return visible<Reg_VerifyPhoneNumViewController>() != nullptr; }));
    auto verify = visible<Reg_VerifyPhoneNumViewController>();
    EXPECT_EQ(verify->phone(), "13800138000");
    // The body was the JSON string "42", and the uid comes out as the number 42.
    EXPECT_EQ(verify->uid(), 42u);
    // The saved login is replaced only once the server has accepted the account.
    EXPECT_EQ(savedAccount(), "13800138000");
    EXPECT_EQ(savedPassword(), "123456");
}

// The new account's id follows the rule of every signed-in user's id: an accepted answer
// whose body is no positive decimal integer made no usable account, so the saved login
// stays and the steps do not go on with a wrong id.
TEST_F(RegistrationTest, AnAcceptedRegistrationWithoutAUsableIdSavesNothing)
{
    kit::UserDefaults::standard().setString("account", "13900000000");
    kit::Keychain::set(LoginManager::kKeychainService, LoginManager::kPasswordAccount, "oldsecret");
    // The bodies are a zero, a boolean, a path, a negative number, a padded string, a fraction,
    // and twenty nines, which exceed the largest 64-bit unsigned value. Each must be handled like
    // a failed request.
    const char* bodies[] = { R"("0")", "true", R"("../x")", "-3", R"(" 42 ")", "4.5", R"("99999999999999999999")" };
    auto screen = show(RegisterViewController::create());
    screen->field(1)->setText("13800138000");
    screen->field(2)->setText("123456");
    std::size_t sent = 0;
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        // One answer is queued per pass, so each press gets exactly one body. The phone and
        // password typed before the loop stay for every pass.
        server().answerOnce(
            apiRoute("/Login/registerAPI"), StandInAnswer::json(std::string(R"({"code":1,"body":)") + body + "}"));
        tap("下一步");
        waitForRequest("/Login/registerAPI", ++sent);
        EXPECT_TRUE(runUntil([&] { return findText("网络错误") != nullptr; }, 5)) << "the toast of a failed request";
        settle(3);
        EXPECT_EQ(visibleScreen(), screen);
        EXPECT_EQ(savedAccount(), "13900000000");
        EXPECT_EQ(savedPassword(), "oldsecret");
    }
    // 8000000001 is larger than 4294967295, so uid() must hold more than 32 bits for the next
    // check to pass.
    server().answerOnce(apiRoute("/Login/registerAPI"), StandInAnswer::json(R"({"code":1,"body":8000000001})"));
    tap("下一步");
    waitForRequest("/Login/registerAPI", ++sent);
    ASSERT_TRUE(runUntil([&] { return visible<Reg_VerifyPhoneNumViewController>() != nullptr; }));
    EXPECT_EQ(visible<Reg_VerifyPhoneNumViewController>()->uid(), 8000000001u);
    EXPECT_EQ(savedPassword(), "123456");
}

TEST_F(RegistrationTest, TheProfileStepChecksItsFieldsInOrderAndTakesOnlyPastBirthdays)
{
    auto screen = Reg_SetInfoViewController::create();
    // The uid and phone are set before the screen is shown, as the code step would hand them over.
    screen->setUid(42);
    screen->setPhone("13800138000");
    show(screen);
    auto w = kit::Screen::mainScreen().bounds().width();
    // The head view is 100 square and centred at x = w / 2 - 50. The 120-point header is 10 above
    // it, 100 for the view and 10 below.
    EXPECT_EQ(screen->headview()->frame(), kit::Rect(w / 2 - 50, 10, 100, 100));
    EXPECT_EQ(screen->baseTableView()->tableHeaderView()->frame().height(), 120);

    struct CheckCase {
        const char* name;
        bool picture;
        const char* emptied;
        const char* message;
    };
    // Every field filled and no picture, then each field emptied in turn.
    fillProfile(*screen, "男");
    // With every field filled but no picture, the head message is shown, so the picture is checked
    // before the fields.
    tap("完成");
    EXPECT_TRUE(findText("请设置头像"));
    settle();

    pickHead(*screen);
    // After a pick, isUploadHead is 1. The later chain test shows it becomes 2 only after the
    // activation request succeeds.
    EXPECT_EQ(screen->isUploadHead(), 1);
    ASSERT_TRUE(screen->headview()->headImage());
    EXPECT_EQ(screen->headview()->headImage()->size(), kit::Size(180, 180));
    const std::pair<std::size_t, const char*> emptied[] = {
        { Reg_SetInfoViewController::kNicknameRow, "请输入昵称" },
        { Reg_SetInfoViewController::kBirthdayRow, "请设置生日" },
        { Reg_SetInfoViewController::kSexRow, "请设置性别" },
        { Reg_SetInfoViewController::kQQRow, "请输入QQ号" },
    };
    // Each pass refills all four fields and empties one, so the message shown can belong only to
    // that emptied row.
    for (const auto& [row, message] : emptied) {
        SCOPED_TRACE(message);
        fillProfile(*screen, "男");
        screen->field(row)->setText("");
        tap("完成");
        EXPECT_TRUE(findText(message));
        settle();
    }
    // None of the refused presses reached the server.
    EXPECT_EQ(server().requestCount(), 0u);

    // The birthday: a date after the present is refused, an earlier one shown as a date.
    screen->field(Reg_SetInfoViewController::kBirthdayRow)->setText("");
    // Selecting the row directly opens the date picker in date mode.
    screen->didSelectRowAtIndexPath(*screen->baseTableView(), kit::IndexPath::forRow(1, 0));
    auto picker = screen->datePicker();
    ASSERT_TRUE(picker && picker->isVisible());
    EXPECT_EQ(picker->date(), Reg_SetInfoViewController::kBirthdayPickerStart);
    EXPECT_EQ(picker->datePickerMode(), kit::DatePickerMode::Date);
    // One day ahead (86400 seconds) must be refused, leaving the birthday field empty.
    picker->setDate(clock().now() + 86400);
    picker->select();
    EXPECT_TRUE(findText("请选择正确出生日期"));
    EXPECT_EQ(screen->field(Reg_SetInfoViewController::kBirthdayRow)->text(), "");
    settle();
    // Reopened and selected without setting a date, the picker writes 2001-01-01 as
    // year-month-day. The refused future date was therefore not kept.
    screen->didSelectRowAtIndexPath(*screen->baseTableView(), kit::IndexPath::forRow(1, 0));
    screen->datePicker()->select();
    EXPECT_EQ(screen->field(Reg_SetInfoViewController::kBirthdayRow)->text(), "2001-01-01");

    // The sex sheet writes the chosen title; without a camera the head sheet offers the
    // album alone.
    // A finger on the disabled field of the row selects the row.
    tap(*screen->cell(Reg_SetInfoViewController::kSexRow));
    settle();
    ASSERT_TRUE(screen->sexSheet() && screen->sexSheet()->isVisible());
    EXPECT_EQ(screen->sexSheet()->title(), "设置性别");
    tap("女");
    settle();
    EXPECT_EQ(screen->field(Reg_SetInfoViewController::kSexRow)->text(), "女");
    EXPECT_EQ(screen->headSheet()->numberOfButtons(), 2);
    EXPECT_EQ(screen->headSheet()->title(), "设置头像");
    renderPNG();
}

TEST_F(RegistrationTest, ARefusedProfileEndsTheChainAndTheNextPressStartsItAgain)
{
    // The profile is refused once and then accepted. The picture answers code 0 once and then 1.
    // Each press therefore gets one step further along the chain.
    server().answerOnce(apiRoute("/User/updateUserInfoAPI"), StandInAnswer::json(R"({"code":-1})"));
    answer("/User/updateUserInfoAPI", R"({"code":1})");
    server().answerOnce(apiRoute("/User/editUserFaceAPI"), StandInAnswer::json(R"({"code":0})"));
    answer("/User/editUserFaceAPI", R"({"code":1})");
    answer("/Login/updateUserStu", R"({"code":1})");
    answer("/Category/getHotGamesAPI", R"({"code":1,"body":[]})");
    answer("/User/getHomeRankingAPI", R"({"code":1,"body":[]})");
    auto screen = Reg_SetInfoViewController::create();
    screen->setUid(42);
    screen->setPhone("13800138000");
    show(screen);
    pickHead(*screen);
    fillProfile(*screen, "女");

    tap("完成");
    // The progress status is set as soon as the press passes the checks, before any answer
    // arrives.
    EXPECT_EQ(kit::ProgressHUD::status(), "个人资料上传中");
    auto profile = waitForRequest("/User/updateUserInfoAPI");
    EXPECT_EQ(profile.formValue("uid"), "42");
    // fields is JSON carried in one form value. value_or("{}") makes a missing value parse to an
    // empty object, so the comparison fails instead of the parse throwing.
    auto fields = nlohmann::json::parse(profile.formValue("fields").value_or("{}"));
    // Sex 0 comes from 女. The end-to-end test checks that 男 gives 1.
    EXPECT_EQ(fields,
        nlohmann::json({ { "sex", 0 }, { "nickname", "新玩家" }, { "birthday", "1990-05-04" }, { "qq", "10001" } }));
    runUntil([] { return kit::ProgressHUD::state() == kit::ProgressHUDState::Error; });
    settle();
    EXPECT_FALSE(kit::ProgressHUD::isVisible());
    EXPECT_EQ(visibleScreen(), screen);
    // The refused profile stops the chain before the picture upload starts.
    EXPECT_EQ(server().requestsTo(apiRoute("/User/editUserFaceAPI")).size(), 0u);

    // The second press sends the profile again; the refused picture ends the chain quietly.
    tap("完成");
    waitForRequest("/User/updateUserInfoAPI", 2);
    auto picture = waitForRequest("/User/editUserFaceAPI");
    // The picture upload is multipart, with the uid and the file as separate parts.
    ASSERT_TRUE(picture.part("uid"));
    EXPECT_EQ(picture.part("uid")->data, "42");
    ASSERT_TRUE(picture.part("file"));
    // Lets the chain run on after the code-0 answer, so a next step that followed it would have
    // time to send before the checks.
    runFor(0.5);
    settle();
    EXPECT_FALSE(kit::ProgressHUD::isVisible()) << "a refused picture only ends the chain";
    // The head is still marked 1, and the activation request never went out.
    EXPECT_EQ(screen->isUploadHead(), 1);
    EXPECT_EQ(server().requestsTo(apiRoute("/Login/updateUserStu")).size(), 0u);

    // The third press sends the profile again, then the accepted picture, then the activation with
    // uid and phone. After that the head mark becomes 2.
    tap("完成");
    auto activation = waitForRequest("/Login/updateUserStu");
    EXPECT_EQ(activation.formValue("uid"), "42");
    EXPECT_EQ(activation.formValue("phone"), "13800138000");
    ASSERT_TRUE(runUntil([&] { return visible<Reg_SelectInterestsViewController>() != nullptr; }));
    EXPECT_EQ(screen->isUploadHead(), 2);
    auto interests = visible<Reg_SelectInterestsViewController>();
    // The uid and the typed nickname are carried forward to the interests screen.
    EXPECT_EQ(interests->uid(), 42u);
    EXPECT_EQ(interests->nickname(), "新玩家");
}

TEST_F(RegistrationTest, TheInterestsStripsPageTheirTilesAndSendTheChoicesInListOrder)
{
    answer("/Category/getHotGamesAPI", games());
    answer("/User/getHomeRankingAPI", users());
    answer("/User/addOrDelGameAPI", R"({"code":1})");
    answer("/User/followAndUnfollowAPI", R"({"code":1})");
    // The sign-in at the end fetches the profile and saves a device object. These answers let
    // those requests succeed.
    answer("/User/getUserInfoByParamAPI", R"({"code":1,"body":{"uid":"42"}})");
    answer("/Other/saveObject", R"({"code":1})");
    auto screen = Reg_SelectInterestsViewController::create();
    screen->setUid(42);
    screen->setNickname("新玩家");
    show(screen);
    // Both lists must have arrived before the cells are read.
    ASSERT_TRUE(runUntil([&] { return screen->hotGameObj() && screen->hotUserObj(); }));
    screen->view()->layoutIfNeeded();
    auto table = screen->baseTableView();
    // Section 0 holds the players strip and section 1 the games strip.
    std::shared_ptr<Reg_SelectInterestsCell> cells[] = {
        std::dynamic_pointer_cast<Reg_SelectInterestsCell>(table->cellForRowAtIndexPath(kit::IndexPath::forRow(0, 0))),
        std::dynamic_pointer_cast<Reg_SelectInterestsCell>(table->cellForRowAtIndexPath(kit::IndexPath::forRow(0, 1))),
    };
    ASSERT_TRUE(cells[0] && cells[1]);
    double w = kit::Screen::mainScreen().bounds().width();

    auto& players = *cells[0];
    EXPECT_EQ(players.title()->text(), "Zun红人");
    // Seven players at six per page make 2 pages.
    EXPECT_EQ(players.pageControl()->numberOfPages(), 2);
    // The strip is 180 high, two rows of 90, placed 40 below the top of the cell.
    EXPECT_EQ(players.scroll()->frame(), kit::Rect(0, 40, w, 180));
    std::vector<kit::Rect> playerFrames;
    for (const auto& tile : players.scroll()->subviews())
        if (std::dynamic_pointer_cast<ZunHotUserView>(tile))
            playerFrames.push_back(tile->frame());
    ASSERT_EQ(playerFrames.size(), 7u);
    EXPECT_TRUE(sameFrame(playerFrames[4], kit::Rect(w / 3, 90, w / 3, 90))) << "second row of page 1";
    EXPECT_TRUE(sameFrame(playerFrames[6], kit::Rect(w, 0, w / 3, 90))) << "top left of page 2";

    auto& gamesRow = *cells[1];
    EXPECT_EQ(gamesRow.title()->text(), "祖诺热门游戏");
    EXPECT_EQ(gamesRow.pageControl()->numberOfPages(), 2);
    std::vector<std::shared_ptr<ZunHotGameView>> gameTiles;
    for (const auto& tile : gamesRow.scroll()->subviews())
        if (auto game = std::dynamic_pointer_cast<ZunHotGameView>(tile))
            gameTiles.push_back(game);
    ASSERT_EQ(gameTiles.size(), 4u);
    // g3, the fourth tile, opens page 2 at x = w with a tile height of 92.
    EXPECT_TRUE(sameFrame(gameTiles[3]->frame(), kit::Rect(w, 0, w / 3, 92)));
    EXPECT_TRUE(gameTiles[1]->isSelected()) << "a played game starts marked";
    renderPNG();

    // The dots follow the page the strip comes to rest on.
    players.scroll()->setContentOffset({ w, 0 });
    // An offset of one width brings the dots to page 1. The strip is then moved back to page 0
    // before the taps.
    players.scrollViewDidEndDecelerating(*players.scroll());
    EXPECT_EQ(players.pageControl()->currentPage(), 1);
    players.scroll()->setContentOffset({ 0, 0 });
    players.scrollViewDidEndDecelerating(*players.scroll());

    // Games: the third, then the first; players: the fifth, the second twice, the first.
    tap(*gameTiles[2]);
    tap(*gameTiles[0]);
    std::vector<std::shared_ptr<ZunHotUserView>> playerTiles;
    for (const auto& tile : players.scroll()->subviews())
        if (auto player = std::dynamic_pointer_cast<ZunHotUserView>(tile))
            playerTiles.push_back(player);
    tap(*playerTiles[4]);
    tap(*playerTiles[1]);
    tap(*playerTiles[1]);
    // Player 1 is tapped twice and ends unmarked. Players 4 and 0 stay marked.
    tap(*playerTiles[0]);

    tap("开始Zun");
    auto played = waitForRequest("/User/addOrDelGameAPI");
    // The games are sent in list order, g0,g1,g2, not in tap order (g2 before g0), and the
    // pre-marked g1 is included.
    EXPECT_EQ(played.formValue("gid"), "g0,g1,g2");
    EXPECT_EQ(played.formValue("uid"), "42");
    EXPECT_EQ(played.formValue("type"), "add");
    auto follow = waitForRequest("/User/followAndUnfollowAPI");
    // u0 comes before u4 even though u4 was tapped first, and u1 is gone after its second tap.
    EXPECT_EQ(follow.formValue("fid"), "u0,u4");
    EXPECT_EQ(follow.formValue("uid"), "42");
    EXPECT_EQ(follow.formValue("type"), "1");
    auto& app = Zun_Application::sharedApplication();
    EXPECT_EQ(app.userid(), "42");
    EXPECT_EQ(app.nickname(), "新玩家");
    EXPECT_TRUE(app.isLogin());
    // The session is signed in for this run only. The stored login status, which decides an
    // automatic sign-in, stays false.
    EXPECT_FALSE(LoginManager::sharedInstance().loginStatus()) << "the next start signs nobody in";
    // The follow answer fetches the profile once more.
    waitForRequest("/User/getUserInfoByParamAPI", 2);
    auto device = waitForRequest("/Other/saveObject");
    EXPECT_EQ(device.formValue("uid"), "42");
}

TEST_F(RegistrationTest, EmptyStripsShowNoTilesAndNothingChosenSendsNoChoice)
{
    // Code 0 for the games list and an empty players list must both leave their strips without
    // pages or tiles.
    answer("/Category/getHotGamesAPI", R"({"code":0})");
    answer("/User/getHomeRankingAPI", R"({"code":1,"body":[]})");
    answer("/User/getUserInfoByParamAPI", R"({"code":1,"body":{"uid":"5"}})");
    answer("/Other/saveObject", R"({"code":1})");
    auto screen = Reg_SelectInterestsViewController::create();
    screen->setUid(5);
    show(screen);
    waitForRequest("/Category/getHotGamesAPI");
    // Only the players object is awaited. The refused games answer is waited on as a request just
    // above.
    ASSERT_TRUE(runUntil([&] { return screen->hotUserObj() != nullptr; }));
    settle();
    for (const auto& cell : findAll<Reg_SelectInterestsCell>()) {
        EXPECT_EQ(cell->pageControl()->numberOfPages(), 0);
        EXPECT_TRUE(cell->scroll()->subviews().empty() || findAll<ZunHotGameView>().empty());
    }
    EXPECT_TRUE(findAll<ZunHotUserView>().empty());
    EXPECT_TRUE(findAll<ZunHotGameView>().empty());
    // With nothing chosen, neither choice request goes out, but the sign-in still saves the device
    // and sets the uid to 5.
    tap("开始Zun");
    waitForRequest("/Other/saveObject");
    EXPECT_EQ(server().requestsTo(apiRoute("/User/addOrDelGameAPI")).size(), 0u);
    EXPECT_EQ(server().requestsTo(apiRoute("/User/followAndUnfollowAPI")).size(), 0u);
    EXPECT_EQ(Zun_Application::sharedApplication().userid(), "5");
}

TEST_F(RegistrationTest, EndToEndFromTheLoginScreenToTheInterestsAndBackToWhereTheGateStopped)
{
    // Here the body is the JSON number 42 rather than a string, and the code check that follows
    // carries it as uid "42".
    answer("/Login/registerAPI", R"({"code":1,"body":42})");
    answer("/Login/checkPhoneCode", R"({"code":1})");
    answer("/User/updateUserInfoAPI", R"({"code":1})");
    answer("/User/editUserFaceAPI", R"({"code":1})");
    answer("/Login/updateUserStu", R"({"code":1})");
    answer("/Category/getHotGamesAPI", games());
    answer("/User/getHomeRankingAPI", users());
    answer("/User/addOrDelGameAPI", R"({"code":1})");
    answer("/User/getUserInfoByParamAPI", R"({"code":1,"body":{"uid":"42"}})");
    answer("/Other/saveObject", R"({"code":1})");
    auto root = show(BaseViewController::create());
    // Presents the login flow over the root, so that closing it later lands back on this screen.
    root->presentLoginVC();
    settle();
    ASSERT_TRUE(visible<IntroduceViewController>());

    tap("注册账号");
    settle();
    auto registration = visible<RegisterViewController>();
    ASSERT_TRUE(registration);
    registration->field(1)->setText("13800138000");
    registration->field(2)->setText("abcdef");
    tap("下一步");
    ASSERT_TRUE(runUntil([&] { return visible<Reg_VerifyPhoneNumViewController>() != nullptr; }));
    settle();
    auto verify = visible<Reg_VerifyPhoneNumViewController>();
    EXPECT_TRUE(verify->view()->gestureRecognizers().empty()) << "only the back button goes back";
    EXPECT_TRUE(findText("手机号验证"));
    EXPECT_EQ(verify->field(0)->placeholder(), "请输入手机验证码");
    renderPNG("_verify");

    tap("下一步");
    // The streamed text is what a failure prints; the check is that an empty code sends no
    // request.
    EXPECT_EQ(server().requestsTo(apiRoute("/Login/checkPhoneCode")).size(), 0u) << "an empty code sends nothing";
    verify->field(0)->setText("8888");
    tap("下一步");
    auto code = waitForRequest("/Login/checkPhoneCode");
    // Registration checks its code with type 1 and adds the new uid, while recovery uses type 2
    // without one.
    EXPECT_EQ(code.formValue("type"), "1");
    EXPECT_EQ(code.formValue("code"), "8888");
    EXPECT_EQ(code.formValue("phone"), "13800138000");
    EXPECT_EQ(code.formValue("uid"), "42");
    ASSERT_TRUE(runUntil([&] { return visible<Reg_SetInfoViewController>() != nullptr; }));
    settle();

    auto profile = visible<Reg_SetInfoViewController>();
    pickHead(*profile);
    fillProfile(*profile, "男");
    tap("完成");
    auto sentProfile = waitForRequest("/User/updateUserInfoAPI");
    // 男 becomes sex 1, against 0 for 女 in the chain test.
    EXPECT_EQ(nlohmann::json::parse(sentProfile.formValue("fields").value_or("{}"))["sex"], 1);
    ASSERT_TRUE(runUntil([&] { return visible<Reg_SelectInterestsViewController>() != nullptr; }));
    settle();
    auto interests = visible<Reg_SelectInterestsViewController>();
    ASSERT_TRUE(runUntil([&] { return interests->hotGameObj() && interests->hotUserObj(); }));

    // No player was tapped and no follow answer is registered. Only the games request is expected,
    // carrying g1, which is pre-marked from is_play.
    tap("开始Zun");
    settle();
    // Finishing the interests step dismisses every presented login screen, returning to the root.
    EXPECT_EQ(visibleScreen(), root) << "the whole login flow is closed";
    EXPECT_EQ(Zun_Application::sharedApplication().userid(), "42");
    auto played = waitForRequest("/User/addOrDelGameAPI");
    EXPECT_EQ(played.formValue("gid"), "g1");
    // The saved account is now the registered phone, written when the server accepted the
    // registration.
    EXPECT_EQ(savedAccount(), "13800138000");
}

}
}
