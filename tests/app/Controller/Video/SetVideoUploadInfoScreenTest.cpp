// The upload form as a player fills it: its four rows, the checks of "完成" in their order
// with their messages, the tag rule, the game chooser it opens and whose choice it shows,
// and going back, which forgets the game, the tags and the description.

#include "Controller/Game/AddGamesViewController.h"
#include "Controller/Video/SetVideoUploadInfoViewController.h"
#include "Model/Record/RecordObject.h"
#include "support/ScreenFixture.h"

#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"

namespace zun::test {
namespace {

using Form = SetVideoUploadInfoViewController;

// Pushes the form over a plain screen and shares one record with it, so the test can read what the
// form writes back.
class SetVideoUploadInfoScreenTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // An empty hot-games answer for any screen the form opens that asks for it.
        answer("/Category/getHotGamesAPI", R"({"code":1,"body":[]})");
        // A bare screen at the bottom of the navigation stack, so the form has a screen to go back
        // to.
        below = show(BaseViewController::create());
        // The title field shows 1419000000 when the record has no title of its own.
        record
            = std::make_shared<RecordObject>("1419000000", "1419000000.mov", "1419000000.png", 40, 1024, "1419000000");
    }

    // The form pushed over another screen, as the editor pushes it.
    std::shared_ptr<Form> pushForm()
    {
        auto form = Form::create();
        // The record is set before the push so the fields are filled from it when the form
        // appears.
        form->setRecordVideoObj(record);
        below->navigationController()->pushViewController(form, false);
        settle();
        return form;
    }

    std::shared_ptr<BaseViewController> below;
    std::shared_ptr<RecordObject> record;
};

TEST_F(SetVideoUploadInfoScreenTest, FourRowsWithTheirHeadersPlaceholdersAndTheRecordsValues)
{
    record->gameName = "天天跑酷";
    record->tag = "跑酷";
    auto form = pushForm();
    // Lays out the table so every section's row has its field before inputField is read.
    form->baseTableView()->layoutIfNeeded();
    EXPECT_TRUE(findText("上传信息设置"));
    const char* headers[] = { "   标题", "   游戏", "   标签", "   描述" };
    const char* placeholders[] = { "请输入标题", "请输入游戏名称", "最多5个，每个7个字以内，逗号隔开", "请输入描述" };
    // The title and tag come from the record, and the description is empty because the record has
    // none.
    const char* values[] = { "1419000000", "天天跑酷", "跑酷", "" };
    for (int section = 0; section < Form::kSectionCount; ++section) {
        SCOPED_TRACE(section);
        EXPECT_TRUE(findText(headers[section]));
        auto field = form->inputField(section);
        ASSERT_TRUE(field);
        EXPECT_EQ(field->placeholder(), placeholders[section]);
        EXPECT_EQ(field->text(), values[section]);
        EXPECT_EQ(field->tag(), section);
        // Only the game field is disabled; its value comes from the chooser.
        EXPECT_EQ(field->isEnabled(), section != Form::kGameSection);
        EXPECT_EQ(field->returnKeyType(),
            section == Form::kDescriptionSection ? kit::ReturnKeyType::Default : kit::ReturnKeyType::Next);
        EXPECT_EQ(form->baseTableView()->rectForRowAtIndexPath({ section, 0 }).height(), 40);
    }
    EXPECT_TRUE(form->inputField(Form::kTitleSection)->isFirstResponder()) << "the title has the keyboard";
    EXPECT_EQ(form->sureButton()->currentTitle(), "完成");
    EXPECT_EQ(form->sureButton()->frame(), (kit::Rect { 0, 10, 320, 40 }));
    renderPNG();
}

// "完成" checks the record in this order and stops at the first problem; only a complete form
// goes back to the screen below.
TEST_F(SetVideoUploadInfoScreenTest, DoneChecksEachValueInTurnAndReturnsOnlyWhenAllHold)
{
    struct Case {
        const char* name;
        const char* title;
        const char* game;
        const char* tag;
        const char* description;
        const char* tip; // none: the form closes
    };
    // The first four cases show the order title, tags, description, game: all empty reports no
    // title, and a missing description is reported before a missing game. The tag rule is checked
    // after these.
    const Case cases[] = {
        { "all empty", "", nullptr, "", "", Form::kNoTitleText },
        { "no tags", "第一关", "天天跑酷", "", "一命", Form::kNoTagText },
        { "no description, no game", "第一关", nullptr, "跑酷", "", Form::kNoDescriptionText },
        { "no game", "第一关", nullptr, "跑酷", "一命", Form::kNoGameText },
        { "an eight-character tag", "第一关", "天天跑酷", "一二三四五六七八", "一命", Form::kBadTagText },
        { "two tags of four and two", "第一关", "天天跑酷", "跑酷新手,通关", "一命", nullptr },
        { "full-width comma", "第一关", "天天跑酷", "跑，酷", "一命", nullptr },
        { "six tags of seven", "第一关", "天天跑酷", "aaaaaaa,bbbbbbb,ccccccc,ddddddd,eeeeeee,fffffff", "一命",
            nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The game is set on the record because the game field cannot be typed into.
        record->gameName = c.game ? std::optional<std::string>(c.game) : std::nullopt;
        // Clears any title a previous case stored, so the field is filled only by this case.
        record->title.reset();
        auto form = pushForm();
        form->inputField(Form::kTitleSection)->setText(c.title);
        form->inputField(Form::kTagSection)->setText(c.tag);
        form->inputField(Form::kDescriptionSection)->setText(c.description);
        tap(*form->sureButton());
        settle(0.5);
        // The typed values reach the record even when a check stops the form.
        EXPECT_EQ(record->title, c.title);
        EXPECT_EQ(record->tag, c.tag);
        EXPECT_EQ(record->descripe, c.description);
        EXPECT_FALSE(form->inputField(Form::kTitleSection)->isFirstResponder()) << "the keyboard is closed";
        if (c.tip) {
            EXPECT_TRUE(findText(c.tip));
            EXPECT_EQ(visibleScreen(), form);
        } else {
            EXPECT_EQ(visibleScreen(), below);
        }
        if (c.tip == Form::kBadTagText) {
            EXPECT_EQ(form->inputField(Form::kTagSection)->text(), "") << "the field is emptied, the record keeps it";
        }
        // Waits out the tip, so the next case cannot find this case's message.
        settle(3);
        if (visibleScreen() == form)
            below->navigationController()->popViewControllerAnimated(false);
        settle();
    }
}

TEST_F(SetVideoUploadInfoScreenTest, TheTagRuleCountsUtf16UnitsBetweenCommasOfEitherWidth)
{
    struct Case {
        const char* tags;
        bool valid;
    };
    // Worked cases: seven CJK characters pass and eight fail; 😀 takes two UTF-16 units, so three
    // pass (6) and four fail (8); "，" splits too, so 短，一二三四五六七八 fails on its eight-character part;
    // empty parts pass.
    for (Case c : { Case { "跑酷,新手", true }, Case { "abcdefgh", false }, Case { "一二三四五六七", true },
             Case { "一二三四五六七八", false }, Case { "一，二", true }, Case { "a,,b", true }, Case { "", true },
             Case { "短，一二三四五六七八", false }, Case { "😀😀😀😀", false }, Case { "😀😀😀", true } })
        EXPECT_EQ(Form::checkVideoTag(c.tags), c.valid) << c.tags;
}

TEST_F(SetVideoUploadInfoScreenTest, TheGameRowOpensTheChooserWhoseChoiceShowsWhenTheFormComesBack)
{
    auto form = pushForm();
    form->inputField(Form::kTitleSection)->setText("第一关");
    // Return in the title field opens the chooser too.
    ASSERT_TRUE(form->textFieldShouldReturn(*form->inputField(Form::kTitleSection)));
    settle();
    auto chooser = visible<AddGamesViewController>();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->sourceType(), 1);
    EXPECT_EQ(record->title, "第一关");
    chooser->navigationController()->popViewControllerAnimated(false);
    settle();

    // Selection is called directly on the game section's row, without a touch.
    form->didSelectRowAtIndexPath(*form->baseTableView(), { Form::kGameSection, 0 });
    settle();
    chooser = visible<AddGamesViewController>();
    ASSERT_TRUE(chooser);
    EXPECT_TRUE(chooser->hidesBottomBarWhenPushed());
    // What the chooser writes into the form's record.
    record->ccid = "12";
    record->gameName = "天天跑酷";
    chooser->navigationController()->popViewControllerAnimated(false);
    settle();
    // On coming back, the form refills the game field from the record and gives the keyboard to
    // the title again.
    EXPECT_EQ(form->inputField(Form::kGameSection)->text(), "天天跑酷");
    EXPECT_TRUE(form->inputField(Form::kTitleSection)->isFirstResponder());
}

TEST_F(SetVideoUploadInfoScreenTest, AFingerOnTheGameRowsTextOpensTheChooser)
{
    auto form = pushForm();
    // The game row's field does not edit: a finger on its text lands on the row.
    auto field = form->inputField(Form::kGameSection);
    ASSERT_TRUE(field);
    window()->layoutIfNeeded();
    // The tap must reach the row's selection and must not make the disabled field the first
    // responder.
    tap(*field);
    settle();
    EXPECT_TRUE(visible<AddGamesViewController>()) << "the tap on the game row's text did nothing";
    EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(SetVideoUploadInfoScreenTest, BackForgetsTheGameTagsAndDescriptionButKeepsTitleAndGameId)
{
    auto form = pushForm();
    record->ccid = "12";
    record->gameName = "天天跑酷";
    form->inputField(Form::kTitleSection)->setText("第一关");
    form->inputField(Form::kTagSection)->becomeFirstResponder();
    form->inputField(Form::kTagSection)->setText("跑酷");
    form->inputField(Form::kDescriptionSection)->becomeFirstResponder();
    form->inputField(Form::kDescriptionSection)->setText("一命");
    form->inputField(Form::kDescriptionSection)->resignFirstResponder();
    // Each field wrote its text into the record when it stopped editing.
    EXPECT_EQ(record->tag, "跑酷");
    EXPECT_EQ(record->descripe, "一命");
    // Going back clears the game name, tags and description on the shared record, but keeps the
    // game id and the title.
    form->returnAction();
    settle();
    EXPECT_EQ(visibleScreen(), below);
    EXPECT_FALSE(record->tag);
    EXPECT_FALSE(record->descripe);
    EXPECT_FALSE(record->gameName);
    EXPECT_EQ(record->ccid, "12");
    EXPECT_EQ(record->title, "第一关");
}

}
}
