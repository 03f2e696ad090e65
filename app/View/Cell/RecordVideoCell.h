#pragma once
// The row of a local recording in the recordings list: the thumbnail with its duration
// (landscape or portrait by the recording's shape), the title as an input that is enabled
// only while it is renamed, the date, the size, the rename button and the upload button
// whose title follows the upload status: a running upload shows only by that title
// ("正在上传"), with no progress. A recording whose movie file is gone says so in place of
// its size and cannot be uploaded.

#include "kit/ui/TableViewCell.h"

#include <memory>
#include <string>

namespace kit {
class TextField;
}

namespace zun {

class GameVideoView;
class RecordObject;

class RecordVideoCell : public kit::TableViewCell {
public:
    static constexpr double kLandscapeRowHeight = 105;
    static constexpr double kPortraitRowHeight = 170;
    // Shown in place of the size when the movie file is gone.
    static constexpr const char* kMissingMovieText = "视频文件已丢失";

    [[nodiscard]] static std::shared_ptr<RecordVideoCell> create(
        kit::TableViewCellStyle style = kit::TableViewCellStyle::Default, std::string reuseIdentifier = {});

    // 170 for a portrait recording (orientation 0), 105 for any other.
    [[nodiscard]] static double rowHeight(const RecordObject& record);
    // "%.2f MB" of the bytes; computed in 64 bits and doubles, so large movies keep their size.
    [[nodiscard]] static std::string sizeText(std::int64_t bytes);

    [[nodiscard]] const std::shared_ptr<GameVideoView>& gameVideo() const { return m_gameVideo; }
    [[nodiscard]] const std::shared_ptr<kit::TextField>& name() const { return m_name; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& date() const { return m_date; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& size() const { return m_size; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& edit() const { return m_edit; }
    [[nodiscard]] const std::shared_ptr<kit::Button>& upload() const { return m_upload; }

    // Fills the row from the recording.
    void updateCellInfoWithItem(const RecordObject& record);
    void setMovieMissing(bool missing);

protected:
    friend class kit::View;
    RecordVideoCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    void didCreate() override;

private:
    std::shared_ptr<GameVideoView> m_gameVideo;
    std::shared_ptr<kit::TextField> m_name;
    std::shared_ptr<kit::Label> m_date;
    std::shared_ptr<kit::Label> m_size;
    std::shared_ptr<kit::Button> m_edit;
    std::shared_ptr<kit::Button> m_upload;
    std::string m_sizeText;
};

}
