/*
 * Builds the export row: a fixed thumbnail with two grey lines to its right, filled from a
 * recording's thumbnail name, duration, title and timestamp. Any field the recording lacks shows
 * as an empty text.
 */
#include "View/Cell/ExportCell.h"

#include "Common/CustomTools.h"
#include "Model/Record/RecordObject.h"
#include "View/Cell/GameVideoView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

namespace zun {

namespace {

std::shared_ptr<kit::Label> greyLine(double y)
{
    // Starts 10 points right of the thumbnail (10 + 150 + 10) and ends 10 short of the screen
    // edge.
    auto label = kit::Label::create({ 170, y, kit::Screen::mainScreen().bounds().width() - 180, 20 });
    label->setFont(kit::Font::systemFont(14));
    label->setTextColor(kit::Color::white(0.5));
    return label;
}

}

std::shared_ptr<ExportCell> ExportCell::create(kit::TableViewCellStyle style, std::string reuseIdentifier)
{
    return kit::View::make<ExportCell>(style, std::move(reuseIdentifier));
}

ExportCell::ExportCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier))
{
}

void ExportCell::didCreate()
{
    kit::TableViewCell::didCreate();
    // Every recording shows the landscape thumbnail here, portrait ones too.
    m_gameVideo = GameVideoView::create({ 10, 10, 150, 85 });
    // With interaction off, a tap on the thumbnail does not reach its touch handlers, which would
    // open the video page.
    m_gameVideo->setUserInteractionEnabled(false);
    m_name = greyLine(10);
    // Ends at y 95, the thumbnail's bottom; 10 more points give the 105-point row.
    m_date = greyLine(75);
    contentView()->addSubview(m_gameVideo);
    contentView()->addSubview(m_name);
    contentView()->addSubview(m_date);
}

void ExportCell::updateCellInfoWithItem(const RecordObject& record)
{
    m_gameVideo->setGameViewThumWithPath(record.thumbUrl.value_or(std::string()));
    m_gameVideo->setGameVideoDuration(record.duration);
    m_name->setText(record.title.value_or(std::string()));
    m_date->setText(record.time ? CustomTools::showYearMonthDayWithTimeStamp(*record.time) : std::string());
}

}
