#pragma once
// One row of the chat: the message's time line on top and its bubble under it. The row
// is as high as the bubble's reserved height plus the time line and the space below.

#include "kit/ui/TableViewCell.h"

#include <memory>
#include <string>

namespace kit {
class Label;
}

namespace zun {

class ChatNewView;
class MessageItem;

class ChatNewsCell : public kit::TableViewCell {
public:
    [[nodiscard]] static std::shared_ptr<ChatNewsCell> create(
        kit::TableViewCellStyle style = kit::TableViewCellStyle::Default, std::string reuseIdentifier = {});

    [[nodiscard]] static double getCellHeightWithMsg(const MessageItem& message);
    // The row's height when its bubble's is known, else a guess (ChatNewView's).
    [[nodiscard]] static double estimatedCellHeightWithMsg(const std::shared_ptr<MessageItem>& message);
    void updateCellWithNews(const MessageItem& message);

    [[nodiscard]] const std::shared_ptr<ChatNewView>& chatnewview() const { return m_chatnewview; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& time() const { return m_time; }

    static constexpr double kTimeLineHeight = 40;
    static constexpr double kSpaceBelow = 10;

protected:
    friend class kit::View;
    ChatNewsCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    void didCreate() override;

private:
    std::shared_ptr<ChatNewView> m_chatnewview;
    std::shared_ptr<kit::Label> m_time;
};

}
