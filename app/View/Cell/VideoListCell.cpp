/*
 * Lays out and fills the standard video row. didCreate builds the thumbnail and five fixed text
 * lines. updateCellInfoWithItem hands the raw entry to the thumbnail, then maps whichever of the
 * three entry classes it is onto one Row. fill pushes that Row into the thumbnail and the labels,
 * so every entry class is shown by the same code.
 */
#include "View/Cell/VideoListCell.h"

#include "Common/CustomTools.h"
#include "Common/RemoteImage.h"
#include "Common/ShownNumber.h"
#include "Model/Record/HistoryObject.h"
#include "Model/Video/CollectionItem.h"
#include "Model/Video/VideoItem.h"
#include "View/Cell/GameVideoView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

#include <optional>

namespace zun {

namespace {

// The text column starts 10 points past the thumbnail, which runs from 10 to 160.
constexpr double kVideoListTextLeft = 170;
constexpr double kVideoListLineHeight = 20;

std::shared_ptr<kit::Label> textLine(double y, double fontSize, const kit::Color& color)
{
    double width = kit::Screen::mainScreen().bounds().width() - 180;
    auto label = kit::Label::create({ kVideoListTextLeft, y, width, kVideoListLineHeight });
    label->setFont(kit::Font::systemFont(fontSize));
    label->setTextColor(color);
    label->setTextAlignment(kit::TextAlignment::Left);
    return label;
}

std::string popularityText(std::int32_t views, std::int32_t flowers)
{
    return "人气:" + ShownNumber::count(views) + "   鲜花:" + ShownNumber::count(flowers);
}

// A missing text shows as nothing rather than as a placeholder word.
std::string orEmpty(const std::optional<std::string>& text)
{
    return text.value_or(std::string {});
}

// A missing time stamp shows no time rather than the first day of 1970.
std::string timeText(const std::optional<std::string>& timeStamp)
{
    return timeStamp ? CustomTools::showYearMonthDayWithTimeStamp(*timeStamp) : std::string {};
}

}

// What the row shows of one entry, whatever its class.
struct VideoListCell::Row {
    std::optional<std::string> thumbnail;
    std::optional<std::string> title;
    std::optional<std::string> vid;
    std::optional<std::string> videoUrl;
    // Duration in seconds, handed on to the thumbnail.
    double seconds = 0;
    // Already formatted for display; empty when the entry has no time stamp.
    std::string time;
    std::optional<std::string> nickname;
    std::optional<std::string> game;
    std::int32_t views = 0;
    std::int32_t flowers = 0;
};

std::shared_ptr<VideoListCell> VideoListCell::create(kit::TableViewCellStyle style, std::string reuseIdentifier)
{
    return kit::View::make<VideoListCell>(style, std::move(reuseIdentifier));
}

VideoListCell::VideoListCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier))
{
}

void VideoListCell::didCreate()
{
    kit::TableViewCell::didCreate();
    const kit::Color grey = kit::Color::white(0.5);
    m_gameVideo = GameVideoView::create({ 10, 10, 150, 85 });
    m_gameVideo->setAutoresizingMask(kit::View::FlexibleBottomMargin);
    // Lines sit 20 apart from 2.5 to 102.5, so the five fit the 105-point row beside the
    // thumbnail, which spans 10 to 95.
    m_titleLab = textLine(2.5, 14, kit::Color::black());
    m_timeLab = textLine(22.5, 12, grey);
    m_userLab = textLine(42.5, 12, kit::Color::rgb255(154, 26, 17));
    m_gameLab = textLine(62.5, 12, grey);
    m_otherLab = textLine(82.5, 12, grey);
    for (const std::shared_ptr<kit::View>& view : std::initializer_list<std::shared_ptr<kit::View>> {
             m_gameVideo, m_titleLab, m_timeLab, m_userLab, m_gameLab, m_otherLab })
        contentView()->addSubview(view);
}

void VideoListCell::updateCellInfoWithItem(const std::shared_ptr<BaseObject>& item)
{
    // The entry goes to the thumbnail before the class checks, so even an unrecognised entry
    // reaches it.
    m_gameVideo->setVideoObj(item);
    if (auto video = std::dynamic_pointer_cast<VideoItem>(item)) {
        fill({ video->image, video->title, video->vid, video->video, video->length, timeText(video->ctime),
            video->nickname, video->game, video->view_count, video->good_count });
    } else if (auto collection = std::dynamic_pointer_cast<CollectionItem>(item)) {
        // Collections name their fields differently (video_img, url, pop, flower); Row maps them
        // onto the common meaning.
        fill({ collection->video_img, collection->title, collection->vid, collection->url, collection->length,
            timeText(collection->ctime), collection->nickname, collection->game, collection->pop, collection->flower });
    } else if (auto history = std::dynamic_pointer_cast<HistoryObject>(item)) {
        // History records pass their duration through ShownNumber::numberOf; the other two classes
        // give a length directly.
        fill({ history->imgurl, history->title, history->vid, history->videourl,
            ShownNumber::numberOf(history->videodura), timeText(history->lastTime), history->nickname,
            history->gamename, history->view_count, history->good_count });
    }
}

void VideoListCell::fill(const Row& row)
{
    if (row.thumbnail)
        m_gameVideo->setGameViewThumbWithUrl(*row.thumbnail);
    else {
        // With no thumbnail, any load still pending on this reused view is cancelled and the image
        // cleared, so an earlier row's picture neither lingers nor arrives late.
        RemoteImage::cancelImageRequestOperation(*m_gameVideo);
        m_gameVideo->setImage(nullptr);
    }
    m_gameVideo->setTitle(row.title);
    m_gameVideo->setVid(row.vid);
    m_gameVideo->setVideoUrl(row.videoUrl);
    m_gameVideo->setGameVideoDuration(row.seconds);
    m_titleLab->setText(orEmpty(row.title));
    m_timeLab->setText(row.time);
    m_userLab->setText(orEmpty(row.nickname));
    // The "游戏:" prefix stays even when the game is missing.
    m_gameLab->setText("游戏:" + orEmpty(row.game));
    m_otherLab->setText(popularityText(row.views, row.flowers));
}

}
