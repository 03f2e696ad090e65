#pragma once
// The ad banner at the top of the games home: the server's ads as swipeable pictures with
// a caption and page dots. A tap acts on the ad whose dot is current: a link naming a
// keyword opens the search results for it, a link naming a video opens the video page, and
// any other ad opens its own web page behind the login gate. The banner has no timer;
// pages change only by a swipe. Only the page on screen and its neighbours have a picture
// view (and a picture load), however many ads the server lists.

#include "kit/ui/TileScrollView.h"
#include "kit/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class Image;
class Label;
class ViewController;
class PageControl;
}

namespace zun {

class AdvItem;
class BaseViewController;

class AdView : public kit::View, public kit::ScrollViewDelegate {
public:
    [[nodiscard]] static std::shared_ptr<AdView> create(kit::Rect frame);

    // Fills the banner once; a missing or empty list changes nothing.
    void setAdViewContentWithArray(const std::vector<std::shared_ptr<AdvItem>>& list);
    void tapGestureAction();
    void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;

    // The screen whose navigation the banner pushes onto when the app's tabs are not there
    // (a screen shown on its own); the selected tab's visible screen wins otherwise.
    void setOwner(std::weak_ptr<BaseViewController> owner) { m_owner = std::move(owner); }

    // The keyword of a link that names one ("keyword=", the last one wins), its escapes
    // decoded; none when the link names none.
    [[nodiscard]] static std::optional<std::string> keywordOfLink(const std::string& link);
    // The video id of a link that names one ("vid=", the last one wins).
    [[nodiscard]] static std::optional<std::string> videoIdOfLink(const std::string& link);

    [[nodiscard]] const std::vector<std::shared_ptr<AdvItem>>& dataList() const { return m_dataList; }
    [[nodiscard]] const std::shared_ptr<kit::TileScrollView>& scrollView() const { return m_scrollView; }
    [[nodiscard]] const std::shared_ptr<kit::PageControl>& pageControl() const { return m_pageControl; }
    [[nodiscard]] const std::shared_ptr<kit::Label>& des() const { return m_des; }

protected:
    friend class kit::View;
    explicit AdView(kit::Rect frame);
    void didCreate() override;

private:
    [[nodiscard]] std::shared_ptr<BaseViewController> hostScreen() const;
    void push(const std::shared_ptr<kit::ViewController>& screen) const;
    [[nodiscard]] std::shared_ptr<kit::View> pageView(std::size_t index, std::shared_ptr<kit::View> reused) const;

    std::vector<std::shared_ptr<AdvItem>> m_dataList;
    std::shared_ptr<kit::TileScrollView> m_scrollView;
    std::shared_ptr<kit::PageControl> m_pageControl;
    std::shared_ptr<kit::Label> m_des;
    std::weak_ptr<BaseViewController> m_owner;
    std::shared_ptr<kit::Image> m_placeholder;
};

}
