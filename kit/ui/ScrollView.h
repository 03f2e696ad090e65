#pragma once
// A scrolling view, in place of the phone's scroll view: content size, offset and inset,
// paging, indicators, bouncing, and a delegate told of scrolling and of the end of drags
// and decelerations. Drags come from the window or from dragBy(); a deceleration or an
// animated change of offset sets the end offset at once and reports its end after
// kAnimationDuration on the run loop, so that a manual clock sees every step.

#include "kit/foundation/RunLoop.h"
#include "kit/ui/View.h"

#include <memory>
#include <vector>

namespace kit {

class ScrollView;
class TileGridView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate)
    {
        (void)scrollView;
        (void)willDecelerate;
    }
    virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) { (void)scrollView; }
};

class ScrollView : public View {
public:
    [[nodiscard]] static std::shared_ptr<ScrollView> create(Rect frame = {});
    ~ScrollView() override;

    [[nodiscard]] Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size);
    // The offset is the bounds' origin: the content point at the top-left corner.
    [[nodiscard]] Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset);
    void setContentOffset(Point offset, bool animated);
    // Scrolls as little as needed to show the rectangle, given in content coordinates.
    void scrollRectToVisible(Rect rect, bool animated);
    [[nodiscard]] EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(EdgeInsets inset);
    [[nodiscard]] EdgeInsets scrollIndicatorInsets() const { return m_scrollIndicatorInsets; }
    void setScrollIndicatorInsets(EdgeInsets inset) { m_scrollIndicatorInsets = inset; }

    [[nodiscard]] bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool on) { m_pagingEnabled = on; }
    [[nodiscard]] bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool on) { m_scrollEnabled = on; }
    [[nodiscard]] bool bounces() const { return m_bounces; }
    void setBounces(bool on) { m_bounces = on; }
    [[nodiscard]] bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool on) { m_alwaysBounceVertical = on; }
    [[nodiscard]] bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool on) { m_alwaysBounceHorizontal = on; }
    [[nodiscard]] bool showsHorizontalScrollIndicator() const { return m_showsHorizontalScrollIndicator; }
    void setShowsHorizontalScrollIndicator(bool on) { m_showsHorizontalScrollIndicator = on; }
    [[nodiscard]] bool showsVerticalScrollIndicator() const { return m_showsVerticalScrollIndicator; }
    void setShowsVerticalScrollIndicator(bool on) { m_showsVerticalScrollIndicator = on; }
    // Whether a touch-down on the content waits a moment (the window's
    // kContentTouchDelay) to see if the finger scrolls; on by default, as on the phone.
    [[nodiscard]] bool delaysContentTouches() const { return m_delaysContentTouches; }
    void setDelaysContentTouches(bool on) { m_delaysContentTouches = on; }
    [[nodiscard]] bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool on) { m_scrollsToTop = on; }

    [[nodiscard]] std::shared_ptr<ScrollViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { m_delegate = std::move(delegate); }

    [[nodiscard]] bool isDragging() const { return m_dragging; }
    [[nodiscard]] bool isTracking() const { return m_dragging; }
    [[nodiscard]] bool isDecelerating() const { return m_decelerating; }

    // The smallest and largest offsets at rest, with the content inset.
    [[nodiscard]] Point minimumContentOffset() const;
    [[nodiscard]] Point maximumContentOffset() const;
    // Whether a finger moving by (dx, dy) would scroll this view.
    [[nodiscard]] bool canScrollAlong(double dx, double dy) const;

    // A drag by hand: begin, move the finger by deltas (the content follows the finger,
    // past the edges by half when bouncing), end with the finger's last velocity in points
    // per step. With a velocity, paging or an offset past the edges the view decelerates.
    void beginDragging();
    void dragBy(Point fingerDelta);
    void endDragging(Point velocity = {});

    // A grid inside that makes its tiles from what shows; it is brought up to date after
    // every change of the offset for as long as it stays inside.
    void addTileGridView(const std::shared_ptr<TileGridView>& grid);

    // Brings the grids inside up to date: a layout may have moved them without a scroll.
    void layoutSubviews() override;

    static constexpr double kAnimationDuration = 0.3;

protected:
    friend class View;
    explicit ScrollView(Rect frame);
    // Called on every change of the offset, before the delegate.
    virtual void didChangeContentOffset() { }

private:
    // Brings the grids inside up to date with what shows, and forgets those that left.
    void updateTileGrids();
    [[nodiscard]] Point clamped(Point offset) const;
    [[nodiscard]] Point restingOffset(Point offset, Point velocity) const;
    void finishAnimation(bool deceleration);

    Size m_contentSize;
    EdgeInsets m_contentInset;
    EdgeInsets m_scrollIndicatorInsets;
    std::weak_ptr<ScrollViewDelegate> m_delegate;
    bool m_pagingEnabled = false;
    bool m_scrollEnabled = true;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_alwaysBounceHorizontal = false;
    bool m_showsHorizontalScrollIndicator = true;
    bool m_showsVerticalScrollIndicator = true;
    bool m_scrollsToTop = true;
    bool m_delaysContentTouches = true;
    bool m_dragging = false;
    bool m_decelerating = false;
    Point m_dragStartOffset;
    TimerId m_animationTimer = 0;
    std::vector<std::weak_ptr<TileGridView>> m_tileGrids;
};

}
