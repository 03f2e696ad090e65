#pragma once
// The comment logic of a screen that lists dynamics (the feed and another user's page):
// the input bar that rides above the keyboard, the keyboard handling that keeps the
// commented row in sight, taps on the "评论" buttons and on comment lines, and the three
// requests (comment, reply, delete) with the new line shown before the answer. The screen
// holds one, gives it the list it shows, and hands it the button and line taps.
//
// Each request keeps the dynamic and the comment it started with, so an answer changes
// only them and reloads the row that shows that dynamic now, wherever a refresh moved it.

#include "kit/ui/ActionSheet.h"
#include "kit/ui/TextField.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {
class Control;
class ImageView;
class SharedFactory;
class TapGestureRecognizer;
struct Notification;
}

namespace zun {

class BaseViewController;
class CommentLabel;
class DynamicCommentItem;
class DynamicItem;

class DynamicCommentHost : public kit::TextFieldDelegate,
                           public kit::ActionSheetDelegate,
                           public std::enable_shared_from_this<DynamicCommentHost> {
public:
    // Where the two screens differ.
    struct Style {
        // The "评论" button asks for a signed-in user first.
        bool commentNeedsLogin = false;
        // What goes before the answered nickname in the reply placeholder.
        std::string replyPlaceholderPrefix = "回复:";
        // A tap while the keyboard is up first scrolls a short list back to its top.
        bool scrollsShortListToTop = true;
        // The table never scrolls above its top to keep the row in sight.
        bool offsetNotBelowZero = true;
    };
    // The dynamics the screen shows now, in row order (none while it has none).
    using ListAccess = std::function<std::vector<std::shared_ptr<DynamicItem>>*()>;

    // The comment types of the return key.
    static constexpr int kNewComment = 0;
    static constexpr int kDelete = 1;
    static constexpr int kReply = 2;

    [[nodiscard]] static std::shared_ptr<DynamicCommentHost> create(
        const std::shared_ptr<BaseViewController>& screen, Style style, ListAccess list);
    ~DynamicCommentHost() override;

    // Builds the input bar below the bottom of the screen's view.
    void addInputField();
    // Follow the keyboard from the screen's appearance to its disappearance.
    void addNotification();
    void removeNotification();
    void keyboardWillShow(const kit::Notification& notification);
    void keyboardWillHide(const kit::Notification& notification);
    void updateBottom_bgFrameOrigin_y(double y);
    void addTapGestureReg();
    void removeTapGestureReg();
    void tapGestureAction();

    // A row's "评论" button (its tag is the row).
    void commentAction(kit::Control& sender);
    // A tap on a comment line: a reply to another user's line, the delete sheet for one's own.
    void commentGestureRegAction(CommentLabel& line);
    bool textFieldShouldReturn(kit::TextField& textField) override;
    void clickedButtonAtIndex(kit::ActionSheet& actionSheet, long buttonIndex) override;

    void comment();
    void replyOtherComment();
    void deleteMyComment();

    [[nodiscard]] const std::shared_ptr<kit::TextField>& inputField() const { return m_inputField; }
    [[nodiscard]] const std::shared_ptr<kit::ImageView>& bottom_bg() const { return m_bottomBg; }
    [[nodiscard]] const std::shared_ptr<kit::TapGestureRecognizer>& tap() const { return m_tap; }
    [[nodiscard]] const std::shared_ptr<kit::ActionSheet>& sheet() const { return m_sheet; }
    [[nodiscard]] int commentRow() const { return m_commentRow; }
    [[nodiscard]] int commentIndex() const { return m_commentIndex; }
    [[nodiscard]] int commentType() const { return m_commentType; }
    void setCommentType(int type) { m_commentType = type; }

private:
    DynamicCommentHost(const std::shared_ptr<BaseViewController>& screen, Style style, ListAccess list);
    friend class kit::SharedFactory;

    [[nodiscard]] std::shared_ptr<DynamicItem> dynamicAt(int row) const;
    // The row that shows the dynamic now; -1 when it is no longer listed.
    [[nodiscard]] int rowOf(const DynamicItem* dynamic) const;
    void reloadRowOf(const DynamicItem* dynamic) const;
    // Shows the new line at once and sends it; a refused answer takes the line away again.
    void send(const std::shared_ptr<DynamicItem>& dynamic, const std::shared_ptr<DynamicCommentItem>& answered);
    void beginInput(const std::string& placeholder);

    std::weak_ptr<BaseViewController> m_screen;
    Style m_style;
    ListAccess m_list;
    std::shared_ptr<kit::TextField> m_inputField;
    std::shared_ptr<kit::ImageView> m_bottomBg;
    std::shared_ptr<kit::TapGestureRecognizer> m_tap;
    std::shared_ptr<kit::ActionSheet> m_sheet;
    int m_commentRow = 0;
    int m_commentIndex = 0;
    int m_commentType = kNewComment;
    // What the last button or line tap chose, held by identity.
    std::shared_ptr<DynamicItem> m_chosenDynamic;
    std::shared_ptr<DynamicCommentItem> m_chosenComment;
};

}
