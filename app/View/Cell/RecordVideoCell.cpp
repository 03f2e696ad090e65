/*
 * Builds a recording row once in didCreate and fills it in updateCellInfoWithItem: the thumbnail's
 * frame depends on the orientation, the size is formatted and kept, and the upload title follows
 * the status. setMovieMissing swaps the size for the missing-file text and disables upload.
 * Because the formatted size is kept in m_sizeText, calling it with false restores the size
 * without needing the record.
 */
#include "View/Cell/RecordVideoCell.h"

#include "Common/CustomTools.h"
#include "Model/Record/RecordObject.h"
#include "View/Cell/GameVideoView.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextField.h"

#include <cstdio>

namespace zun {

namespace {

const kit::Color kUploadColor = kit::Color::rgb255(222, 61, 40);

std::shared_ptr<kit::Label> recordGreyLine(double y, double width)
{
    auto label = kit::Label::create({ 170, y, width, 15 });
    label->setFont(kit::Font::systemFont(12));
    label->setTextColor(kit::Color::white(0.5));
    return label;
}

}

std::shared_ptr<RecordVideoCell> RecordVideoCell::create(kit::TableViewCellStyle style, std::string reuseIdentifier)
{
    return kit::View::make<RecordVideoCell>(style, std::move(reuseIdentifier));
}

RecordVideoCell::RecordVideoCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier))
{
}

double RecordVideoCell::rowHeight(const RecordObject& record)
{
    // Matches the thumbnail frames: portrait 10 + 150 + 10 = 170, landscape 10 + 85 + 10 = 105.
    return record.orientation == 0 ? kPortraitRowHeight : kLandscapeRowHeight;
}

std::string RecordVideoCell::sizeText(std::int64_t bytes)
{
    char text[48];
    // Divides by 1024 twice, so 1572864 bytes gives "1.50 MB"; snprintf writes no further than the
    // buffer's end.
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / 1024 / 1024);
    return text;
}

void RecordVideoCell::didCreate()
{
    kit::TableViewCell::didCreate();
    // The text starts at 170, and this width leaves 10 at the screen's right.
    const double width = kit::Screen::mainScreen().bounds().width() - 180;
    m_gameVideo = GameVideoView::create({ 10, 10, 150, 85 });
    // A tap on the thumbnail is a tap on the row.
    m_gameVideo->setUserInteractionEnabled(false);

    // The title's field is as high as its font's line: a field draws only within itself, so a
    // lower one would cut the letters that reach below the line.
    m_name = kit::TextField::create({ 170, 10, width, CustomTools::getLineHeightWithFontSize(12) });
    m_name->setFont(kit::Font::systemFont(12));
    m_name->setEnabled(false);
    m_name->setReturnKeyType(kit::ReturnKeyType::Done);
    m_name->setClearButtonMode(kit::TextFieldViewMode::WhileEditing);
    m_date = recordGreyLine(25, width);
    m_size = recordGreyLine(40, width);

    m_edit = CustomTools::allocButtonWithImage(CustomTools::getLocalImageWithName("myrecord_edit_up"),
        CustomTools::getLocalImageWithName("myrecord_edit_down"), { 170, 55 });
    kit::Rect edit = m_edit->frame();
    // Sits 8 to the right of the rename button with the same y and height, so it follows the size
    // of the rename image.
    m_upload = kit::Button::create(kit::ButtonType::Custom, { edit.maxX() + 8, edit.y(), 95, edit.height() });
    m_upload->setTitle("开始上传");
    m_upload->setTitleColor(kit::Color::whiteColor());
    m_upload->titleLabel()->setFont(kit::Font::systemFont(17));
    m_upload->setBackgroundColor(kUploadColor);
    m_upload->setCornerRadius(5);

    for (const std::shared_ptr<kit::View>& view :
        std::initializer_list<std::shared_ptr<kit::View>> { m_gameVideo, m_name, m_date, m_size, m_edit, m_upload })
        contentView()->addSubview(view);
}

void RecordVideoCell::updateCellInfoWithItem(const RecordObject& record)
{
    // Both frames end at x 160, so the text at 170 keeps the same gap; a portrait thumbnail is
    // pushed right to 75.
    m_gameVideo->setFrame(record.orientation == 0 ? kit::Rect { 75, 10, 85, 150 } : kit::Rect { 10, 10, 150, 85 });
    m_gameVideo->setGameViewThumWithPath(record.thumbUrl.value_or(std::string()));
    m_gameVideo->setGameVideoDuration(record.duration);
    m_name->setText(record.title.value_or(std::string()));
    m_date->setText(record.time ? CustomTools::showYearMonthDayWithTimeStamp(*record.time) : std::string());
    m_sizeText = sizeText(record.length);
    m_size->setText(m_sizeText);
    // Statuses 0 and 2 both offer upload; any other status keeps the title the row already had,
    // which on a new row is the one set in didCreate.
    switch (record.status) {
    case 0:
    case 2:
        m_upload->setTitle("上传");
        break;
    case 1:
        m_upload->setTitle("正在上传");
        break;
    default:
        break;
    }
    // Clears the missing state a reused row may carry, so a missing file has to be marked after
    // this call, not before.
    setMovieMissing(false);
}

void RecordVideoCell::setMovieMissing(bool missing)
{
    m_size->setText(missing ? std::string(kMissingMovieText) : m_sizeText);
    m_upload->setEnabled(!missing);
    m_upload->setAlpha(missing ? 0.5 : 1);
}

}
