#pragma once
// The standard video row: the thumbnail on the left and five lines on the right (title,
// time, author, game, views and flowers). It is filled from a video list entry, a
// collection entry or a history record; every list gives the row a height of 105.

#include "kit/ui/TableViewCell.h"

#include <memory>
#include <string>

namespace zun {

class BaseObject;
class GameVideoView;

class VideoListCell : public kit::TableViewCell {
public:
    static constexpr double kRowHeight = 105;

    [[nodiscard]] static std::shared_ptr<VideoListCell> create(
        kit::TableViewCellStyle style = kit::TableViewCellStyle::Default, std::string reuseIdentifier = {});

    // The thumbnail; a screen sends it the end of a touch when the row is selected, so
    // that choosing the row and tapping the thumbnail open the same page.
    [[nodiscard]] const std::shared_ptr<GameVideoView>& gameVideo() const { return m_gameVideo; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& titleLab() const { return m_titleLab; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& timeLab() const { return m_timeLab; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& userLab() const { return m_userLab; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& gameLab() const { return m_gameLab; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& otherLab() const { return m_otherLab; }

    // Fills the row from a VideoItem, a CollectionItem or a HistoryObject. Any other entry
    // only becomes the thumbnail's videoObj and changes nothing shown.
    void updateCellInfoWithItem(const std::shared_ptr<BaseObject>& item);

protected:
    friend class kit::View;
    VideoListCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    void didCreate() override;

private:
    struct Row;
    void fill(const Row& row);

    std::shared_ptr<GameVideoView> m_gameVideo;
    std::shared_ptr<kit::Label> m_titleLab;
    std::shared_ptr<kit::Label> m_timeLab;
    std::shared_ptr<kit::Label> m_userLab;
    std::shared_ptr<kit::Label> m_gameLab;
    std::shared_ptr<kit::Label> m_otherLab;
};

}
