/*
 * Drives text fields, a growing text view and a search bar through the window as a person would:
 * taps at window points, committed text, Backspace and Return. Delegates append what they are told
 * to logs, and each test compares those logs, the inputs' text and their frames with the expected
 * order. Typed text goes only to the first responder, so a tap must come before typing.
 */
#include "UiTestSupport.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/GrowingTextView.h"
#include "kit/ui/SearchBar.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"
#include "support/Fixture.h"

#include <string>
#include <vector>

using namespace kit;

namespace {

// Logs every delegate call with the field's tag; begin requests are answered from allowBegin, so a
// test can refuse editing by setting it false.
struct FieldLog : TextFieldDelegate {
    std::vector<std::string> log;
    bool allowBegin = true;
    bool textFieldShouldBeginEditing(TextField& f) override
    {
        log.push_back("should begin " + std::to_string(f.tag()));
        return allowBegin;
    }
    void textFieldDidBeginEditing(TextField& f) override { log.push_back("did begin " + std::to_string(f.tag())); }
    void textFieldDidEndEditing(TextField& f) override { log.push_back("did end " + std::to_string(f.tag())); }
    bool textFieldShouldReturn(TextField& f) override
    {
        log.push_back("return " + f.text());
        return true;
    }
};

// Each test gets a fresh 320 by 568 window, made key and visible so taps and typed text reach its
// subviews.
class TextInputTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        window = Window::create({ 0, 0, 320, 568 });
        window->makeKeyAndVisible();
    }
    std::shared_ptr<Window> window;
};

TEST_F(TextInputTest, TextFieldEditingTypingAndItsNotification)
{
    auto delegate = std::make_shared<FieldLog>();
    auto phone = TextField::create({ 20, 10, 280, 30 });
    phone->setTag(1);
    phone->setPlaceholder("手机号");
    phone->setClearButtonMode(TextFieldViewMode::WhileEditing);
    phone->setDelegate(delegate);
    auto password = TextField::create({ 20, 65, 280, 30 });
    password->setTag(2);
    password->setSecureTextEntry(true);
    password->setDelegate(delegate);
    window->addSubview(phone);
    window->addSubview(password);

    std::vector<std::string> changes;
    // Registered for phone only, so password edits add nothing; each entry is the field's text
    // after one change.
    NotificationCenter::defaultCenter().addObserver(
        this, kTextFieldTextDidChangeNotification,
        [&](const Notification& note) { changes.push_back(static_cast<const TextField*>(note.object)->text()); },
        phone.get());

    // Nothing is first responder yet, so the text is dropped.
    window->insertText("x");
    EXPECT_EQ(phone->text(), "") << "no field takes text before one is tapped";

    window->tap({ 30, 20 });
    EXPECT_TRUE(phone->isFirstResponder());
    EXPECT_TRUE(phone->isEditing());
    // The delegate is asked before editing begins, and told after.
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "should begin 1", "did begin 1" }));
    window->layoutIfNeeded();
    // Layout must run first so the clear button reflects the empty text.
    EXPECT_EQ(phone->clearButton(), nullptr) << "nothing to clear yet";

    window->insertText("13");
    window->insertText("8号");
    window->pressBackspace();
    EXPECT_EQ(phone->text(), "138");
    // One notification per edit: "13", then "8号" as one commit, then Backspace removing 号 whole
    // rather than one byte of it.
    EXPECT_EQ(changes, (std::vector<std::string> { "13", "138号", "138" }));
    ASSERT_NE(phone->clearButton(), nullptr);

    window->pressReturn();
    EXPECT_EQ(delegate->log.back(), "return 138");

    // Setting text in code posts nothing.
    phone->setText("139");
    EXPECT_EQ(changes.size(), 3u);

    // The next field takes over: the first ends editing.
    delegate->log.clear();
    window->tap({ 30, 75 });
    // The new field is asked first; only once it agrees does the old one end, then the new one
    // begins.
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "should begin 2", "did end 1", "did begin 2" }));
    EXPECT_FALSE(phone->isEditing());
    window->insertText("密码1");
    EXPECT_EQ(password->text(), "密码1");
    // One dot per character: "密码1" is three characters, so three dots.
    EXPECT_EQ(password->displayedText(), "●●●");

    // A refused begin leaves the current editor alone; ending editing from a parent works.
    delegate->allowBegin = false;
    window->tap({ 30, 20 });
    EXPECT_TRUE(password->isFirstResponder());
    // Ending editing with force resigns the password field even though the delegate refuses
    // nothing here.
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_EQ(Responder::firstResponder(), nullptr);

    // A disabled field cannot be edited.
    delegate->allowBegin = true;
    phone->setEnabled(false);
    window->tap({ 30, 20 });
    EXPECT_FALSE(phone->isEditing());
    // The observer was added with this as its key and its block captures the local vector, so it
    // must be removed before the test returns.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// With returns left empty the delegate gives no answer and the view inserts a line break itself.
struct GrowLog : GrowingTextViewDelegate {
    std::vector<double> heights;
    std::optional<bool> returns;
    void willChangeHeight(GrowingTextView&, double h) override { heights.push_back(h); }
    std::optional<bool> growingTextViewShouldReturn(GrowingTextView&) override { return returns; }
};

TEST_F(TextInputTest, GrowingInputGrowsFromOneToSixLines)
{
    auto input = GrowingTextView::create({ 40, 500, 200, 36 });
    auto delegate = std::make_shared<GrowLog>();
    input->setDelegate(delegate);
    input->setMinNumberOfLines(1);
    input->setMaxNumberOfLines(6);
    window->addSubview(input);
    // The frame starts at the minimum of one line.
    double one = input->heightForLines(1);
    EXPECT_EQ(input->frame().height(), one);

    window->tap({ 50, 510 });
    ASSERT_TRUE(input->isEditing());
    window->insertText("a");
    // "a" still fits one line, so the delegate hears no height change.
    EXPECT_TRUE(delegate->heights.empty()) << "one line needs no change";
    window->pressReturn();
    EXPECT_EQ(input->text(), "a\n");
    EXPECT_EQ(input->frame().height(), input->heightForLines(2));
    EXPECT_EQ(delegate->heights, (std::vector<double> { input->heightForLines(2) }));
    // Eight more breaks would make ten lines; the height stops at six.
    for (int i = 0; i < 8; ++i)
        window->pressReturn();
    EXPECT_EQ(input->frame().height(), input->heightForLines(6)) << "never more than six lines";
    EXPECT_EQ(delegate->heights.back(), input->heightForLines(6));

    // Wrapping long text counts as lines too; clearing shrinks back to one.
    input->setText("");
    EXPECT_EQ(input->frame().height(), one);
    // Sixty letters overflow the 200-point width and wrap.
    window->insertText(std::string(60, 'w'));
    EXPECT_GT(input->frame().height(), one);

    // A delegate that answers yes takes Return: no line break, and the keyboard stays for
    // what is typed next.
    delegate->returns = true;
    std::string before = input->text();
    window->pressReturn();
    EXPECT_EQ(input->text(), before);
    EXPECT_TRUE(input->isEditing());
    window->insertText("b");
    EXPECT_EQ(input->text(), before + "b");
}

// Begin shows and retitles the cancel button; cancel resigns the bar, which is what produces the
// "end" entry.
struct BarLog : SearchBarDelegate {
    std::vector<std::string> log;
    void searchBarTextDidBeginEditing(SearchBar& bar) override
    {
        log.push_back("begin");
        bar.setShowsCancelButton(true);
        bar.cancelButton()->setTitle("取消");
    }
    void textDidChange(SearchBar&, const std::string& text) override { log.push_back("text " + text); }
    void searchBarSearchButtonClicked(SearchBar&) override { log.push_back("search"); }
    void searchBarCancelButtonClicked(SearchBar& bar) override
    {
        log.push_back("cancel");
        bar.resignFirstResponder();
    }
    void searchBarTextDidEndEditing(SearchBar&) override { log.push_back("end"); }
};

TEST_F(TextInputTest, SearchBarCallbacksAndCancelButton)
{
    auto bar = SearchBar::create({ 0, 0, 320, 44 });
    bar->setPlaceholder("Search");
    auto delegate = std::make_shared<BarLog>();
    bar->setDelegate(delegate);
    window->addSubview(bar);
    // The bar's fitted height is 44 whatever the width offered.
    EXPECT_EQ(bar->sizeThatFits({ 320, 0 }).height, 44);
    EXPECT_TRUE(bar->cancelButton()->isHidden());

    window->tap({ 50, 22 });
    window->insertText("魔兽");
    window->pressReturn();
    EXPECT_FALSE(bar->cancelButton()->isHidden());
    EXPECT_EQ(bar->cancelButton()->currentTitle(), "取消");
    // Layout places the now-visible cancel button so its frame can be tapped.
    window->layoutIfNeeded();
    Rect cancel = bar->cancelButton()->frame();
    window->tap({ cancel.midX(), cancel.midY() });
    // Return only reports "search" and editing continues; the cancel tap then logs "cancel" and,
    // through the resign, "end".
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "begin", "text 魔兽", "search", "cancel", "end" }));
    // Cancelling leaves the typed text in place.
    EXPECT_EQ(bar->text(), "魔兽");
}

}
