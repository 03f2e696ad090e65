// The edit menu as a finger meets it: a tap on a note makes the note first responder and
// shows the menu over it; the menu goes at a touch anywhere else, when the note stops being
// first responder, and when the note's screen leaves the window; and it points at the note
// where the moves set going by the same tap have put it.

#include "UiTestSupport.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Label.h"
#include "kit/ui/MenuController.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"
#include "support/Fixture.h"

#include <functional>
#include <string>

using namespace kit;

namespace {

// A text that a tap makes first responder and shows the one-item menu for, as a chat's
// text bubble does.
class Note : public Label {
public:
    static std::shared_ptr<Note> create(Rect frame) { return View::make<Note>(frame); }
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }
    // Run by the tap before the menu is shown, as the keyboard's going down is started by
    // the note taking first responder.
    std::function<void()> onTap;

protected:
    friend class View;
    explicit Note(Rect frame)
        : Label(frame)
    {
    }
    void didCreate() override
    {
        Label::didCreate();
        setUserInteractionEnabled(true);
        std::weak_ptr<Note> weak = self<Note>();
        auto tap = TapGestureRecognizer::create();
        tap->addAction([weak](GestureRecognizer&) {
            auto note = weak.lock();
            if (!note)
                return;
            note->becomeFirstResponder();
            if (note->onTap)
                note->onTap();
            auto& menu = MenuController::sharedMenuController();
            menu.setMenuItems({ { "复制", [] {} } });
            menu.setTargetRect(note->frame(), note->superview());
            menu.setMenuVisible(true, true);
        });
        addGestureRecognizer(tap);
    }
};

class EditMenuTest : public zun::test::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        window = Window::create({ 0, 0, 320, 568 });
        window->makeKeyAndVisible();
        screen = View::create({ 0, 0, 320, 568 });
        window->addSubview(screen);
        note = Note::create({ 20, 200, 200, 30 });
        note->setText("一句话");
        screen->addSubview(note);
        field = TextField::create({ 20, 400, 200, 30 });
        screen->addSubview(field);
    }
    void TearDown() override
    {
        MenuController::sharedMenuController().setMenuVisible(false);
        Fixture::TearDown();
    }
    [[nodiscard]] bool menuShown() const
    {
        auto& menu = MenuController::sharedMenuController();
        auto view = menu.menuView();
        EXPECT_EQ(menu.isMenuVisible(), view && view->window() == window);
        return menu.isMenuVisible();
    }
    void openMenu()
    {
        window->tap({ 60, 215 });
        advance(0);
        ASSERT_TRUE(menuShown());
        ASSERT_TRUE(note->isFirstResponder());
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<View> screen;
    std::shared_ptr<Note> note;
    std::shared_ptr<TextField> field;
};

TEST_F(EditMenuTest, TheMenuGoesAtATouchElsewhereAndWithItsTargetOrItsFirstResponder)
{
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        { "a tap elsewhere",
            [&] {
                window->tap({ 300, 520 });
            } },
        { "a press elsewhere, before the finger lifts",
            [&] {
                window->touchDown({ 300, 520 });
            } },
        { "a drag from elsewhere",
            [&] {
                window->drag({ 300, 300 }, { 300, 100 });
            } },
        { "a tap into a field, which takes first responder",
            [&] {
                window->tap({ 60, 415 });
            } },
        // A screen that focuses its input as it appears.
        { "another responder made first", [&] { field->becomeFirstResponder(); } },
        { "the note gives up first responder", [&] { note->resignFirstResponder(); } },
        // A screen popped or a tab switched takes the note out of the window.
        { "the note's screen leaves the window", [&] { screen->removeFromSuperview(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!screen->window())
            window->addSubview(screen);
        openMenu();
        c.leave();
        window->touchCancel();
        EXPECT_FALSE(menuShown());
        EXPECT_FALSE(MenuController::sharedMenuController().menuView());
        EXPECT_EQ(window->subviews().size(), screen->window() ? 1u : 0u) << "the menu's view stayed in the window";
    }

    // A touch on the menu itself keeps it until its item is chosen.
    window->addSubview(screen);
    openMenu();
    auto item = MenuController::sharedMenuController().menuView()->subviews().at(0);
    Rect onItem = item->convertRectTo(item->bounds(), nullptr);
    window->touchDown({ onItem.midX(), onItem.midY() });
    EXPECT_TRUE(menuShown());
    window->touchUp({ onItem.midX(), onItem.midY() });
    EXPECT_FALSE(menuShown());
}

TEST_F(EditMenuTest, TheMenuPointsAtTheNoteWhereTheTapHasMovedIt)
{
    // Taking first responder sets going a move that is done in a task of its own, as the
    // keyboard goes down and the list under it grows: the note's view is moved down.
    note->onTap = [this] {
        std::weak_ptr<View> weak = screen;
        RunLoop::main().post([weak] {
            if (auto moved = weak.lock())
                moved->setFrame({ 0, 220, 320, 568 });
        });
    };
    window->tap({ 60, 215 });
    advance(0);
    ASSERT_TRUE(menuShown());
    Rect menu = MenuController::sharedMenuController().menuView()->frame();
    EXPECT_DOUBLE_EQ(menu.maxY(), 420) << "the menu stayed where the note was";
    EXPECT_NEAR(menu.midX(), 120, 0.5);

    // A tap on the note again, now that it stands there, shows the menu over it again.
    note->onTap = nullptr;
    window->tap({ 60, 435 });
    advance(0);
    ASSERT_TRUE(menuShown());
    EXPECT_DOUBLE_EQ(MenuController::sharedMenuController().menuView()->frame().maxY(), 420);
}

}
