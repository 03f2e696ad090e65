#pragma once
// The row of the conversation list and of the system notices: a head picture, a nickname
// line in the accent colour and up to two lines of the last message or the notice, with
// the unread count as a badge on the head.

#include "kit/ui/TableViewCell.h"

#include <memory>
#include <string>

namespace kit {
class Label;
}

namespace zun {

class MessageItem;
class MessageObject;
class UserHeadView;

class MessageCell : public kit::TableViewCell {
public:
    [[nodiscard]] static std::shared_ptr<MessageCell> create(
        kit::TableViewCellStyle style = kit::TableViewCellStyle::Default, std::string reuseIdentifier = {});

    // The partner's head, id and nickname, and the unread badge (none at 0, "99+" from 100).
    void updateContentWithMessage(const MessageObject& partner);
    // The message line: the text, "[图片]" or "[语音]"; any other kind leaves it as it was.
    void updateCellWithItem(const MessageItem& message);

    [[nodiscard]] const std::shared_ptr<UserHeadView>& headView() const { return m_headView; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& nick() const { return m_nick; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& mesg() const { return m_mesg; }

    static constexpr const char* kPicture = "[图片]";
    static constexpr const char* kVoice = "[语音]";

protected:
    friend class kit::View;
    MessageCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    void didCreate() override;
    // The nickname and the message end before the time beside them (the row's accessory).
    void layoutSubviews() override;

private:
    std::shared_ptr<UserHeadView> m_headView;
    std::shared_ptr<kit::Label> m_nick;
    std::shared_ptr<kit::Label> m_mesg;
};

}
