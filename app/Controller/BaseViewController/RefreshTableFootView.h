#pragma once
// The load-more footer of a list: "正在载入" with a spinner that turns for the footer's
// whole life, and the check, once a scroll has come to rest, whether the footer's top
// edge is in view; then it asks its delegate to load the next page. The screen keeps the
// footer even while it is not installed, so the check also runs then and the screen can
// tell the user that everything is loaded.

#include "kit/ui/View.h"

#include <memory>

namespace kit {
class ActivityIndicator;
class Label;
class ScrollView;
}

namespace zun {

class RefreshTableFootView;

class RefreshTableFootViewDelegate {
public:
    virtual ~RefreshTableFootViewDelegate() = default;
    virtual void refreshTableFootDidRefresh(RefreshTableFootView& view) = 0;
};

class RefreshTableFootView : public kit::View {
public:
    [[nodiscard]] static std::shared_ptr<RefreshTableFootView> create(kit::Rect frame);
    ~RefreshTableFootView() override;

    [[nodiscard]] const std::shared_ptr<kit::Label>& label() const { return m_label; }
    [[nodiscard]] const std::shared_ptr<kit::ActivityIndicator>& indicator() const { return m_indicator; }
    [[nodiscard]] std::shared_ptr<RefreshTableFootViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<RefreshTableFootViewDelegate> delegate) { m_delegate = std::move(delegate); }

    void refreshscrollViewDidEndDecelerating(kit::ScrollView& scrollView);
    void refreshScrollViewDidEndDragging(kit::ScrollView& scrollView);
    // Tells the delegate once the footer's top edge has come into view at the bottom of
    // the scroll view's content.
    void isBeginRefresh(kit::ScrollView& scrollView);

protected:
    friend class kit::View;
    explicit RefreshTableFootView(kit::Rect frame);
    void didCreate() override;

private:
    std::shared_ptr<kit::Label> m_label;
    std::shared_ptr<kit::ActivityIndicator> m_indicator;
    std::weak_ptr<RefreshTableFootViewDelegate> m_delegate;
};

}
