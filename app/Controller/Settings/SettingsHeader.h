#pragma once
// What the settings screens share: rows 40 points high on standard white cells, and the
// section header with a grey title at its left.

#include "kit/ui/TableViewCell.h"

#include <memory>
#include <string>

namespace kit {
class TableView;
}

namespace zun {

struct SettingsHeader {
    static constexpr double kRowHeight = 40;
    static constexpr double kTitledHeaderHeight = 40;
    // A height the table reads as no footer at all.
    static constexpr double kNoFooterHeight = 0.01;

    // A view as wide as the screen and 40 points high, clear, with the title at (15, 10).
    [[nodiscard]] static std::shared_ptr<kit::View> titled(const std::string& title);
    // A reused standard cell of the style, white, without accessory, with the selection
    // style given, and with its text.
    [[nodiscard]] static std::shared_ptr<kit::TableViewCell> cell(kit::TableView& tableView,
        kit::TableViewCellStyle style, const std::string& text, kit::TableViewCellSelectionStyle selection);
};

}
