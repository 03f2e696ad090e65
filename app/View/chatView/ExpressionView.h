#pragma once
// The emoji panel under the chat's input bar: nine emoji pages side by side in a paging
// scroll view, with the page dots under them. It passes a chosen emoji, and the delete
// key, to its weakly held delegate.

#include "View/chatView/FacialView.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace kit {
class PageControl;
class ScrollView;
}

namespace zun {

class ExpressionView;

class ExpressionSelectedDelegate {
public:
    virtual ~ExpressionSelectedDelegate() = default;
    virtual void expressionSelectedText(const std::string& text, ExpressionView& expressionView)
    {
        (void)text;
        (void)expressionView;
    }
    virtual void expressionRemovedLastExpression() { }
};

class ExpressionView : public kit::View, public facialViewDelegate, public kit::ScrollViewDelegate {
public:
    [[nodiscard]] static std::shared_ptr<ExpressionView> create(kit::Rect frame);

    void selectedFacialView(const std::string& emoji) override;
    void removeFacialView() override;
    void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;

    [[nodiscard]] std::shared_ptr<ExpressionSelectedDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ExpressionSelectedDelegate> delegate) { m_delegate = std::move(delegate); }
    [[nodiscard]] const std::shared_ptr<kit::ScrollView>& scrollView() const { return m_scrollView; }
    [[nodiscard]] const std::shared_ptr<kit::PageControl>& pageControl() const { return m_pageControl; }
    [[nodiscard]] const std::vector<std::shared_ptr<FacialView>>& pages() const { return m_pages; }

    static constexpr int kPages = 9;
    static constexpr double kHeight = 216;

protected:
    friend class kit::View;
    explicit ExpressionView(kit::Rect frame);
    void didCreate() override;

private:
    std::shared_ptr<kit::ScrollView> m_scrollView;
    std::shared_ptr<kit::PageControl> m_pageControl;
    std::vector<std::shared_ptr<FacialView>> m_pages;
    std::weak_ptr<ExpressionSelectedDelegate> m_delegate;
};

}
