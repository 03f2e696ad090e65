#pragma once
// The row of a recording on the export screen: its thumbnail with the duration, its title
// and its date. The screen gives each row a switch as its accessory.

#include "kit/ui/TableViewCell.h"

#include <memory>
#include <string>

namespace zun {

class GameVideoView;
class RecordObject;

class ExportCell : public kit::TableViewCell {
public:
    static constexpr double kRowHeight = 105;

    [[nodiscard]] static std::shared_ptr<ExportCell> create(
        kit::TableViewCellStyle style = kit::TableViewCellStyle::Default, std::string reuseIdentifier = {});

    [[nodiscard]] const std::shared_ptr<GameVideoView>& gameVideo() const { return m_gameVideo; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& name() const { return m_name; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& date() const { return m_date; }

    void updateCellInfoWithItem(const RecordObject& record);

protected:
    friend class kit::View;
    ExportCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    void didCreate() override;

private:
    std::shared_ptr<GameVideoView> m_gameVideo;
    std::shared_ptr<kit::Label> m_name;
    std::shared_ptr<kit::Label> m_date;
};

}
