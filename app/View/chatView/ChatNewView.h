#pragma once
// The bubble of one chat message inside its row: the head picture on the sender's side,
// the bubble (text on a stretched bubble image, a picture, or a voice button with its
// length beside it) and, for a message the user sent, its send state (a spinner while
// sending, the resend mark when sending failed); for a received picture or voice, the
// state of its file (a spinner while it is still coming, the failed mark when it could
// not be had). Rows are reused for any message, so
// every layout sets everything it uses. A tap on a picture zooms it to the whole window
// on black and a second tap brings it back.

#include "kit/graphics/Geometry.h"
#include "kit/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class ActivityIndicator;
class Button;
class ImageView;
class Label;
class TapGestureRecognizer;
}

namespace zun {

class ChatNewsLabel;
class MessageItem;
class UserHeadView;

class ChatNewView : public kit::View {
public:
    [[nodiscard]] static std::shared_ptr<ChatNewView> create(kit::Rect frame = {});

    // The height the row reserves for the bubble of the message (a text is measured now
    // when it was not before).
    [[nodiscard]] static double getCellHeightWithMsg(const MessageItem& message);
    // That height when it is known without laying a text out, else one guessed from the
    // text's length (see ChatTextMeasure): for the rows far from the screen.
    [[nodiscard]] static double estimatedCellHeightWithMsg(const std::shared_ptr<MessageItem>& message);
    // Whether getCellHeightWithMsg is known without laying a text out.
    [[nodiscard]] static bool isCellHeightMeasured(const MessageItem& message);
    // Measures the texts of the messages not measured yet, together and on several threads,
    // and keeps what they measure for the heights and bubbles of those messages, with the
    // layouts the bubbles draw for these messages only: a conversation's texts may be
    // megabytes each.
    static void measureTexts(const std::vector<std::shared_ptr<MessageItem>>& messages);
    // The width of the play button of a voice of that many seconds.
    [[nodiscard]] static double getAudioBg_WidthWithDuration(int duration);
    // The shown size of a picture of that pixel size inside the 108 by 192 box; a picture
    // without a size shows as the empty box's smallest bubble, never with an undefined
    // frame.
    [[nodiscard]] static kit::Size shownPictureSize(int width, int height);

    void updateContentWithNews(const MessageItem& message);
    void handleMessage_string(const MessageItem& message);
    void handleMessage_image(const MessageItem& message);
    void handleMessage_audio(const MessageItem& message);
    void tapGestAction();
    void playaudio();

    [[nodiscard]] const std::shared_ptr<UserHeadView>& headView() const { return m_headView; }
    [[nodiscard]] const std::shared_ptr<kit::ImageView>& news_bg() const { return m_news_bg; }
    [[nodiscard]] const std::shared_ptr<ChatNewsLabel>& news() const { return m_news; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& audioButton() const { return m_audioButton; }
    [[nodiscard]] const std::shared_ptr<kit::ActivityIndicator>& indicator() const { return m_indicator; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& reSendButton() const { return m_reSendButton; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& audioDuration() const { return m_audioDuration; }
    [[nodiscard]] const std::optional<std::string>& audioPath() const { return m_audioPath; }
    void setAudioPath(std::optional<std::string> path) { m_audioPath = std::move(path); }
    [[nodiscard]] bool showBig() const { return m_showBig; }

    static constexpr double kTextWidth = 200;
    static constexpr double kPictureWidth = 108;
    static constexpr double kPictureHeight = 192;
    static constexpr double kSmallestHeight = 55;
    static constexpr double kZoomDuration = 0.25;

protected:
    friend class kit::View;
    explicit ChatNewView(kit::Rect frame);
    void didCreate() override;

private:
    // The head on the sender's side; the send state left of the reference frame, or the
    // state of a received file right of it.
    void placeHeadAndMarks(const MessageItem& message, kit::Rect reference);
    void setTapAttached(bool attached);
    void zoomOut(bool animated);

    std::shared_ptr<UserHeadView> m_headView;
    std::shared_ptr<kit::ImageView> m_news_bg;
    std::shared_ptr<ChatNewsLabel> m_news;
    std::shared_ptr<kit::Button> m_audioButton;
    std::shared_ptr<kit::ActivityIndicator> m_indicator;
    std::shared_ptr<kit::Button> m_reSendButton;
    std::shared_ptr<kit::Label> m_audioDuration;
    std::shared_ptr<kit::TapGestureRecognizer> m_tap;
    std::optional<std::string> m_audioPath;
    // The picture the bubble shows, decoded off the main thread; a reused bubble drops the
    // picture of the message it showed before.
    std::optional<std::string> m_picturePath;
    bool m_showBig = false;
    kit::Rect m_originframe;
};

}
