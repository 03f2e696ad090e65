#pragma once
// The one-to-one chat: the conversation with one partner as a table of bubbles, oldest at
// the top, older messages paged in from the store when the user scrolls to the top, and
// the input bar under it (text with emoji, pictures from the album or the camera, and
// press-to-talk voice). Each send is stored at once (a voice once it is encoded, and what
// is sent after it behind it) with the state "sending", goes out over the real-time
// channel, and becomes "sent" or "failed" when the channel answers through the message
// inbox; a failed one is resent from the same stored message. The opener sets the partner
// (uid, nickname, userface), the unread count of the other conversations and the cached
// messages before pushing the screen.

#include "Controller/BaseViewController/BaseViewController.h"
#include "View/chatView/ExpressionView.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/GrowingTextView.h"
#include "kit/ui/ImagePickerController.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class Button;
class Image;
class ImageView;
class TapGestureRecognizer;
}

namespace zun {

class AddView;
class AudioRecordView;
class MessageItem;

class ChatViewController : public BaseViewController,
                           public kit::GrowingTextViewDelegate,
                           public ExpressionSelectedDelegate,
                           public kit::ImagePickerControllerDelegate,
                           public kit::ActionSheetDelegate {
public:
    [[nodiscard]] static std::shared_ptr<ChatViewController> create();
    ~ChatViewController() override;

    // What the opener hands over.
    [[nodiscard]] const std::optional<std::string>& uid() const { return m_uid; }
    void setUid(std::optional<std::string> uid) { m_uid = std::move(uid); }
    [[nodiscard]] const std::optional<std::string>& nickname() const { return m_nickname; }
    void setNickname(std::optional<std::string> nickname) { m_nickname = std::move(nickname); }
    [[nodiscard]] const std::optional<std::string>& userface() const { return m_userface; }
    void setUserface(std::optional<std::string> userface) { m_userface = std::move(userface); }
    [[nodiscard]] std::int32_t unReadMsgNum() const { return m_unReadMsgNum; }
    void setUnReadMsgNum(std::int32_t count) { m_unReadMsgNum = count; }
    [[nodiscard]] std::vector<std::shared_ptr<MessageItem>>& messageList() { return m_messageList; }
    void setMessageList(std::vector<std::shared_ptr<MessageItem>> list) { m_messageList = std::move(list); }
    [[nodiscard]] std::int64_t currentPage() const { return m_currentPage; }
    [[nodiscard]] bool isReturn() const { return m_isReturn; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void returnAction() override;

    // Reloads the table and shows its last row when the rows are taller than the table. It
    // runs whenever a row may change its height: a message added, a delivery result, a
    // received file kept or refused.
    virtual void updateTable();
    void setTableHeadView();
    void getNextPageMessageList();

    // The three sends. The voice's WAV file at path is moved into the voice store at once
    // and encoded off the main thread; the voice is shown, stored and sent when that ends,
    // and a voice that cannot be kept or encoded is refused with a toast, neither sent nor
    // stored. Whatever is sent while a voice is encoded waits for it, so that the list, the
    // store and the partner see the messages in the order they were sent. A text larger than
    // the channel carries is refused with a toast and nothing is kept of it; sendMessage
    // then returns false, so that the input keeps the text.
    bool sendMessage(const std::string& text);
    void sendImage(const std::shared_ptr<const kit::Image>& image);
    void sendAudioWithPath(const std::filesystem::path& path, std::int32_t duration);
    void resendButtonAction(kit::Control& sender);
    // Sends the failed message again (a voice is encoded off the main thread first, and its
    // row changes when that ends); a picture or voice whose file is gone stays failed and
    // the user is told so.
    void resendMessage(MessageItem& message);
    void clickedButtonAtIndex(kit::ActionSheet& actionSheet, long buttonIndex) override;

    // What turns a voice's WAV file into the AMR bytes that are sent, off the main thread:
    // AudioManager::amrDataForWavPath unless a test holds or replaces it. None restores it.
    using VoiceEncoder = std::function<std::optional<std::string>(const std::filesystem::path&)>;
    static void setVoiceEncoderForTesting(VoiceEncoder encoder);

    // Table.
    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;

    // The picked picture, scaled to fit the screen, is sent.
    void didFinishPickingMediaWithInfo(
        kit::ImagePickerController& picker, const kit::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(kit::ImagePickerController& picker) override;

    // The message inbox's news while this chat is in front: a message from the partner is
    // shown at once, one from anybody else counts on the back button; a delivery result
    // for the partner updates the shown message.
    [[nodiscard]] bool showsConversationWith(const std::optional<std::string>& uid) const override;
    void messageInboxDidReceiveMessage(const std::shared_ptr<MessageItem>& message, bool shownHere) override;
    void messageInboxDidUpdateDelivery(const MessageItem& message) override;
    void messageInboxDidUpdateFile(const MessageItem& message) override;

    // The input bar.
    void addBottomView();
    void updateBottom_bgFrameOrigin_y(double y);
    void updateTableViewFrameHeight(double height);
    void updateAudio_keyboardButtonToAudio();
    void updateAudio_keyboardButtonToKeyboard();
    void updateExpression_keyboardButtonToExpression();
    void updateExpression_keyboardButtonToKeyboard();
    void updateAdd_keyboardButtonToAdd();
    void updateAdd_keyboardButtonToSend();
    void updateAdd_keyboardButtonToKeyboard();
    void audioAction();
    void expressionAction();
    void keyboardAction();
    void addAction() override;
    void sendButtonAction();
    void cameraButtonAction();
    void picButtonAction();
    void tapGestureAction();
    void showAudioView();
    void hideAudioView();
    void showExpressionView();
    void hideExpressionView();
    void showAddView();
    void hideAddView();
    void addTapGestureReg();
    void removeTapGestureReg();
    void addNotification();
    void removeNotification();
    void keyboardWillShow(const kit::Notification& notification);
    void keyboardWillHide(const kit::Notification& notification);

    // Press-to-talk.
    void pressToSayAction();
    void unPressToSendAudio();
    void cancelAudio();

    // The growing input.
    void growingTextViewDidBeginEditing(kit::GrowingTextView& view) override;
    void willChangeHeight(kit::GrowingTextView& view, double height) override;
    std::optional<bool> growingTextViewShouldReturn(kit::GrowingTextView& view) override;

    // Emoji.
    void expressionSelectedText(const std::string& text, ExpressionView& expressionView) override;
    void expressionRemovedLastExpression() override;

    // Parts, for whoever looks at the screen.
    [[nodiscard]] const std::shared_ptr<kit::ImageView>& bottom_bg() const { return m_bottom_bg; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& audio_keyboard() const { return m_audio_keyboard; }
    [[nodiscard]] const std::shared_ptr<kit::ImageView>& input_bg() const { return m_input_bg; }
    [[nodiscard]] const std::shared_ptr<kit::GrowingTextView>& inputField() const { return m_inputField; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& expression_keyboard() const { return m_expression_keyboard; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& add_keyboard() const { return m_add_keyboard; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& send() const { return m_send; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& pressToSay() const { return m_pressToSay; }
    [[nodiscard]] const std::shared_ptr<ExpressionView>& expressionView() const { return m_expressionView; }
    [[nodiscard]] bool expressionViewShow() const { return m_expressionViewShow; }
    [[nodiscard]] const std::shared_ptr<AddView>& addView() const { return m_addView; }
    [[nodiscard]] bool addViewShow() const { return m_addViewShow; }
    [[nodiscard]] const std::shared_ptr<kit::TapGestureRecognizer>& tap() const { return m_tap; }
    [[nodiscard]] std::uint32_t expression_num() const { return m_expression_num; }
    [[nodiscard]] const std::shared_ptr<AudioRecordView>& audioRecordView() const { return m_audioRecordView; }

    static constexpr int kPageSize = 10;
    static constexpr double kBarHeight = 44;
    // The width of the bar's switches (voice, expressions, more).
    static constexpr double kSwitchWidth = 40;
    static constexpr double kPanelHeight = 216;
    static constexpr double kPanelDuration = 0.25;
    static constexpr const char* kCellIdentifier = "messageCell";
    static constexpr const char* kResendTitle = "重新发送?";
    static constexpr const char* kResendButton = "重发";
    static constexpr const char* kCancelButton = "取消";
    static constexpr const char* kPressToSay = "按住说话";
    static constexpr const char* kReleaseToEnd = "松开结束";
    static constexpr const char* kSendTitle = "发送";
    // The toast of a text larger than the channel carries.
    static constexpr const char* kTextTooLong = "消息太长,无法发送";
    // The toast of a voice whose recording could not be encoded or kept: it is neither
    // sent nor stored.
    static constexpr const char* kVoiceNotKept = "保存数据失败";
    // The toast of a resend whose picture or voice file is gone.
    static constexpr const char* kFileMissing = "数据异常";

protected:
    friend class kit::ViewController;
    ChatViewController() = default;

private:
    // What updateTable does; the opening does it too, without counting as an update.
    void reloadAndShowLastRow();
    // Measures the texts of the last rows, as far up as the table's height and the margin.
    void measureLastRows();
    // Measures the rows on the screen and within the margin of it that were given a
    // guessed height, and places the rows again with the first one on the screen where it
    // was, so that every row shown has its measured height.
    void measureRowsNearScreen();
    // How far around the screen rows are measured ahead of scrolling.
    [[nodiscard]] double measuringMargin() const;
    // The fields every message to the partner carries.
    [[nodiscard]] nlohmann::json wireMessage(const std::string& time) const;
    // The steps after the kind-specific ones: store, add the partner on the first
    // message, show, and hand the message to the channel (none: it could not be made
    // and is stored as failed).
    void commitSend(const std::shared_ptr<MessageItem>& item, const std::optional<nlohmann::json>& wire);
    // The file part of a resent picture; none when its file cannot be read. A text's wire
    // message; a voice's is made by encodeVoiceInLine.
    [[nodiscard]] std::optional<nlohmann::json> resendWireMessage(const MessageItem& message) const;
    // The end of a resend: the row's state, the store, and the channel or the toast.
    void endResend(MessageItem& message, const std::optional<nlohmann::json>& wire);
    // A send waits in line behind the voices sent before it that are still encoded. A
    // voice's place is empty until its encode has ended; the filled places at the front run.
    using PendingSend = std::function<void()>;
    // Runs the send now when nothing waits, else puts it in line.
    void sendInLine(std::function<void()> send);
    // Encodes the WAV file at wav into the wire message's voice off the main thread, and then
    // hands end, in line, the wire message or none when it could not be encoded. The screen
    // is kept until then, so that a voice sent before it was closed still goes out.
    void encodeVoiceInLine(const std::filesystem::path& wav, nlohmann::json wire, std::int32_t duration,
        std::function<void(std::optional<nlohmann::json>)> end);
    void runReadySends();
    [[nodiscard]] double screenHeight() const;
    [[nodiscard]] double barHeight() const;
    void setButtonImages(kit::Button& button, const char* normal, const char* down);
    template<typename T> void setButtonAction(kit::Button& button, void (T::*method)());
    void layoutPanels(bool showExpression, bool showAdd);
    // Slides the expression or the add panel up with the input bar, or down again.
    void raisePanel(bool expression);
    void lowerPanel(const std::shared_ptr<kit::View>& panel, bool expression);

    std::optional<std::string> m_uid;
    std::optional<std::string> m_nickname;
    std::optional<std::string> m_userface;
    std::int32_t m_unReadMsgNum = 0;
    std::vector<std::shared_ptr<MessageItem>> m_messageList;
    std::int64_t m_currentPage = 0;
    long m_resendIndex = -1;
    bool m_isReturn = false;

    std::shared_ptr<kit::ImageView> m_bottom_bg;
    std::shared_ptr<kit::Button> m_audio_keyboard;
    std::shared_ptr<kit::ImageView> m_input_bg;
    std::shared_ptr<kit::GrowingTextView> m_inputField;
    std::shared_ptr<kit::Button> m_expression_keyboard;
    std::shared_ptr<kit::Button> m_add_keyboard;
    std::shared_ptr<kit::Button> m_send;
    std::shared_ptr<kit::Button> m_pressToSay;
    std::string m_currentText;
    std::shared_ptr<ExpressionView> m_expressionView;
    bool m_expressionViewShow = false;
    std::shared_ptr<AddView> m_addView;
    bool m_addViewShow = false;
    std::shared_ptr<kit::TapGestureRecognizer> m_tap;
    std::uint32_t m_expression_num = 0;
    std::shared_ptr<AudioRecordView> m_audioRecordView;
    bool m_observesKeyboard = false;
    bool m_measuringRows = false;
    std::deque<std::shared_ptr<PendingSend>> m_pendingSends;
};

}
