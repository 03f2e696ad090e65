/*
 * Builds the game tile's icon, check mark and name once in didCreate, then keeps the mark,
 * m_isSelected and the game's is_play in step. setHotGameWithItem fills the name and icon and may
 * add the mark. A completed touch flips m_isSelected, adds or removes the mark, and then calls the
 * stored selector on the locked target with the game. The setters use the subviews made in
 * didCreate, so they rely on it having run.
 */
#include "View/CustomView/ZunHotGameView.h"

#include "Common/CustomTools.h"
#include "Model/Game/GameItem.h"
#include "View/CustomView/GameIconView.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace zun {

namespace {

// The layout is in points. The icon is a 57 square set 10 from the top, so the name line at 67
// starts right under it (10 + 57).
constexpr double kHotGameIconSize = 57;
constexpr double kHotGameIconTop = 10;
constexpr double kNameTop = 67;
constexpr double kHotGameLineHeight = 20;
constexpr kit::Point kPlayingOrigin { 11, 5 };

}

std::shared_ptr<ZunHotGameView> ZunHotGameView::create(kit::Rect frame)
{
    return kit::View::make<ZunHotGameView>(frame);
}

ZunHotGameView::ZunHotGameView(kit::Rect frame)
    : kit::View(frame)
{
}

void ZunHotGameView::didCreate()
{
    kit::View::didCreate();
    double width = frame().size.width;

    // The icon is centred across the tile. For a 57-wide tile x = 28.5 - 28.5 = 0; for a 120-wide
    // tile x = 60 - 28.5 = 31.5.
    m_gameView = GameIconView::create(
        { width / 2 - kHotGameIconSize / 2, kHotGameIconTop, kHotGameIconSize, kHotGameIconSize });
    addSubview(m_gameView);

    // The check mark is built once and only put on or taken off the icon later.
    m_selectedView
        = CustomTools::allocImageViewWithImage(CustomTools::getLocalImageWithName("register_icon_hotgame_select"));
    m_selectedView->addSubview(
        CustomTools::allocImageViewWithImage(CustomTools::getLocalImageWithName("add_game_playing"), kPlayingOrigin));
    // The caption line lies along the mark image's bottom edge and spans its width, so it depends
    // on the image size read here.
    kit::Size overlay = m_selectedView->frame().size;
    m_selectedView->addSubview(
        CustomTools::allocLabelWithFrame({ 0, overlay.height - kHotGameLineHeight, overlay.width, kHotGameLineHeight },
            1, 12, "我在玩", kit::Color::whiteColor()));

    m_gameName
        = CustomTools::allocLabelWithFrame({ 0, kNameTop, width, kHotGameLineHeight }, 1, 14, "", kit::Color::black());
    addSubview(m_gameName);
}

void ZunHotGameView::setHotGameWithItem(const std::shared_ptr<GameItem>& item)
{
    // The item is kept even when it is null. A later touch then reports no game, and the add and
    // remove methods write nothing.
    m_data = item;
    if (!item)
        return;
    m_gameName->setText(item->title.value_or(""));
    m_gameView->setImageWithUrlString(item->image.value_or(""));
    // m_isSelected is set together with the mark, so the next touch takes the mark off.
    if (item->is_play == 1) {
        addSelectedView();
        m_isSelected = true;
    }
}

void ZunHotGameView::setGameThumb(const std::string& urlString)
{
    m_gameView->setImageWithUrlString(urlString);
}

void ZunHotGameView::setgameTitle(const std::string& title)
{
    m_gameName->setText(title);
}

void ZunHotGameView::addSelectedView()
{
    // is_play is written even when the mark is already on the icon.
    if (m_data)
        m_data->is_play = 1;
    // The mark is a child of the icon, so the icon's rounded corners clip it.
    if (m_selectedView->superview().get() != m_gameView.get())
        m_gameView->addSubview(m_selectedView);
}

void ZunHotGameView::removeSelectedView()
{
    if (m_data)
        m_data->is_play = 0;
    // The mark view stays alive in m_selectedView, ready for the next add.
    m_selectedView->removeFromSuperview();
}

void ZunHotGameView::touchesEnded(const kit::TouchSet& touches, const kit::Event* event)
{
    // The target may drop the tile from its owner; the tile stays alive until it is done.
    auto keep = self<ZunHotGameView>();
    kit::View::touchesEnded(touches, event);
    // The switch follows m_isSelected, not whether the mark is attached, so setIsSelected decides
    // whether the next touch adds or removes.
    if (m_isSelected) {
        m_isSelected = false;
        removeSelectedView();
    } else {
        m_isSelected = true;
        addSelectedView();
    }
    // The target and selector are copied to locals before the call, so a selector that calls
    // addTarget again does not change the call in progress.
    auto target = m_delegate.lock();
    auto selector = m_selector;
    if (target && selector)
        selector(target.get(), m_data);
}

}
