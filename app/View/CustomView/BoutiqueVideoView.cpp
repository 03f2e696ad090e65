/*
 * Builds and fills one featured-video tile. didCreate makes the thumbnail, the head and three
 * labels, then lays them out at once. layoutSubviews places every part from the current width
 * alone. updateContentViewWithData copies a video entry into the thumbnail, the head and the
 * labels. The uid and nickname accessors pass straight through to the head, which holds them.
 */
#include "View/CustomView/BoutiqueVideoView.h"

#include "Common/RemoteImage.h"
#include "Common/ShownNumber.h"
#include "Model/Video/VideoItem.h"
#include "View/Cell/GameVideoView.h"
#include "View/CustomView/UserHeadView.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Label.h"

namespace zun {

namespace {

// The labels get no frame here; layoutSubviews sets their frames from the view's width.
std::shared_ptr<kit::Label> boutiqueTextLine(const kit::Color& color)
{
    auto label = kit::Label::create();
    label->setFont(kit::Font::systemFont(12));
    label->setTextColor(color);
    label->setTextAlignment(kit::TextAlignment::Left);
    return label;
}

}

std::shared_ptr<BoutiqueVideoView> BoutiqueVideoView::create(kit::Rect frame)
{
    return kit::View::make<BoutiqueVideoView>(frame);
}

BoutiqueVideoView::BoutiqueVideoView(kit::Rect frame)
    : kit::View(frame)
{
}

void BoutiqueVideoView::didCreate()
{
    kit::View::didCreate();
    m_gameVideoView = GameVideoView::create();
    m_title = boutiqueTextLine(kit::Color::black());
    // The head centres its picture in the frame it is made with, so it is made at its
    // final size; layoutSubviews only moves it.
    m_userHeadView = UserHeadView::create({ 0, 0, kHeadSize, kHeadSize }, UserHeadView::Small);
    m_nick = boutiqueTextLine(kit::Color::rgb255(154, 26, 17));
    m_hot = boutiqueTextLine(kit::Color::white(0.5));
    for (const std::shared_ptr<kit::View>& view :
        std::initializer_list<std::shared_ptr<kit::View>> { m_gameVideoView, m_title, m_userHeadView, m_nick, m_hot })
        addSubview(view);
    // Called directly so the parts have frames before the first layout pass.
    layoutSubviews();
}

void BoutiqueVideoView::layoutSubviews()
{
    const double w = bounds().width();
    // For example, a width of 160 gives a 90-point thumbnail; the head, nickname and view-count
    // lines then start at 115, and the view-count line at 130.
    const double thumbHeight = w * 9 / 16;
    const double headTop = thumbHeight + 25;
    m_gameVideoView->setFrame({ 0, 0, w, thumbHeight });
    m_title->setFrame({ 0, thumbHeight, w, 20 });
    m_userHeadView->setFrame({ 0, headTop, kHeadSize, kHeadSize });
    // Text starts at 35, 6 points past the 29-point head.
    m_nick->setFrame({ 35, headTop, w - 35, 15 });
    m_hot->setFrame({ 35, headTop + 15, w - 35, 15 });
}

void BoutiqueVideoView::setHeadImageWithUrl(const std::optional<std::string>& url)
{
    m_userHeadView->setHeadImageWithUrl(url);
}

void BoutiqueVideoView::setUid(std::optional<std::string> uid)
{
    m_userHeadView->setUid(std::move(uid));
}

void BoutiqueVideoView::setNickname(std::optional<std::string> nickname)
{
    m_userHeadView->setNickname(std::move(nickname));
}

const std::optional<std::string>& BoutiqueVideoView::uid() const
{
    return m_userHeadView->uid();
}

const std::optional<std::string>& BoutiqueVideoView::nickname() const
{
    return m_userHeadView->nickname();
}

void BoutiqueVideoView::updateContentViewWithData(const std::shared_ptr<VideoItem>& data)
{
    // A null entry leaves everything showing as it was.
    if (!data)
        return;
    m_gameVideoView->setTitle(data->title);
    // Falls back to url when the entry has no video address.
    m_gameVideoView->setVideoUrl(data->video ? data->video : data->url);
    m_gameVideoView->setVid(data->vid);
    m_gameVideoView->setVideoObj(data);
    // Falls back to video_img when there is no image.
    const auto& thumbnail = data->image ? data->image : data->video_img;
    if (thumbnail)
        m_gameVideoView->setGameViewThumbWithUrl(*thumbnail);
    else {
        // With no thumbnail, a pending load is cancelled and the picture cleared, so a reused tile
        // does not show an earlier video's picture.
        RemoteImage::cancelImageRequestOperation(*m_gameVideoView);
        m_gameVideoView->setImage(nullptr);
    }
    m_gameVideoView->setGameVideoDuration(data->length);

    setHeadImageWithUrl(data->userface);
    setUid(data->uid);
    setNickname(data->nickname);

    m_title->setText(data->title.value_or(std::string {}));
    m_nick->setText(data->nickname.value_or(std::string {}));
    m_hot->setText("人气: " + ShownNumber::count(data->view_count));
}

}
