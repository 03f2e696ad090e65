#include "kit/ui/ScrollView.h"

#include "kit/ui/TileGridView.h"

#include <algorithm>
#include <cmath>

namespace kit {

std::shared_ptr<ScrollView> ScrollView::create(Rect frame)
{
    return View::make<ScrollView>(frame);
}

ScrollView::ScrollView(Rect frame)
    : View(frame)
{
    setClipsToBounds(true);
}

ScrollView::~ScrollView()
{
    if (m_animationTimer)
        RunLoop::main().cancelTimer(m_animationTimer);
}

void ScrollView::setContentSize(Size size)
{
    if (size == m_contentSize)
        return;
    m_contentSize = size;
    setNeedsLayout();
}

void ScrollView::setContentInset(EdgeInsets inset)
{
    m_contentInset = inset;
    // Under the finger the offset stays where it is (a pull-to-refresh header changes the
    // inset while the table is pulled); at rest an offset that the new inset leaves out
    // settles inside it, as when the header closes after loading.
    if (m_dragging)
        return;
    Point offset = contentOffset();
    Point settled = clamped(offset);
    if (settled != offset)
        setContentOffset(settled);
}

void ScrollView::setContentOffset(Point offset)
{
    Rect b = bounds();
    if (b.origin == offset)
        return;
    auto keep = self();
    b.origin = offset;
    setBounds(b);
    setNeedsLayout();
    didChangeContentOffset();
    updateTileGrids();
    if (auto d = delegate())
        d->scrollViewDidScroll(*this);
}

void ScrollView::layoutSubviews()
{
    View::layoutSubviews();
    updateTileGrids();
}

void ScrollView::addTileGridView(const std::shared_ptr<TileGridView>& grid)
{
    for (const auto& known : m_tileGrids)
        if (known.lock() == grid)
            return;
    m_tileGrids.push_back(grid);
}

void ScrollView::updateTileGrids()
{
    auto keep = self();
    // A grid that left (its row went back for reuse) is forgotten; it comes back when it
    // is put inside again and lays out.
    std::vector<std::shared_ptr<TileGridView>> inside;
    std::erase_if(m_tileGrids, [&](const std::weak_ptr<TileGridView>& weak) {
        auto grid = weak.lock();
        if (!grid || !grid->isDescendantOfView(this))
            return true;
        inside.push_back(std::move(grid));
        return false;
    });
    for (const auto& grid : inside)
        grid->updateTiles();
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    setContentOffset(offset);
    if (!animated)
        return;
    if (m_animationTimer)
        RunLoop::main().cancelTimer(m_animationTimer);
    std::weak_ptr<View> weak = self();
    m_animationTimer = RunLoop::main().schedule(kAnimationDuration, [this, weak] {
        if (auto strong = weak.lock()) {
            m_animationTimer = 0;
            finishAnimation(false);
        }
    });
}

void ScrollView::scrollRectToVisible(Rect rect, bool animated)
{
    Point offset = contentOffset();
    Size size = bounds().size;
    if (rect.maxY() > offset.y + size.height)
        offset.y = rect.maxY() - size.height;
    if (rect.minY() < offset.y)
        offset.y = rect.minY();
    if (rect.maxX() > offset.x + size.width)
        offset.x = rect.maxX() - size.width;
    if (rect.minX() < offset.x)
        offset.x = rect.minX();
    setContentOffset(clamped(offset), animated);
}

Point ScrollView::minimumContentOffset() const
{
    return { -m_contentInset.left, -m_contentInset.top };
}

Point ScrollView::maximumContentOffset() const
{
    Size size = bounds().size;
    Point min = minimumContentOffset();
    return { std::max(min.x, m_contentSize.width + m_contentInset.right - size.width),
        std::max(min.y, m_contentSize.height + m_contentInset.bottom - size.height) };
}

Point ScrollView::clamped(Point offset) const
{
    Point min = minimumContentOffset(), max = maximumContentOffset();
    return { std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y) };
}

bool ScrollView::canScrollAlong(double dx, double dy) const
{
    if (!m_scrollEnabled)
        return false;
    Point min = minimumContentOffset(), max = maximumContentOffset();
    bool horizontal = max.x > min.x || (m_bounces && m_alwaysBounceHorizontal);
    bool vertical = max.y > min.y || (m_bounces && m_alwaysBounceVertical);
    // A stroke mostly across an axis the view cannot scroll is left to others, such as a
    // swipe-back recogniser or a row's swipe-to-delete.
    if (std::abs(dx) > std::abs(dy))
        return horizontal;
    return vertical;
}

void ScrollView::beginDragging()
{
    auto keep = self();
    if (m_animationTimer) {
        RunLoop::main().cancelTimer(m_animationTimer);
        m_animationTimer = 0;
        m_decelerating = false;
    }
    m_dragging = true;
    m_dragStartOffset = contentOffset();
    if (auto d = delegate())
        d->scrollViewWillBeginDragging(*this);
}

void ScrollView::dragBy(Point fingerDelta)
{
    if (!m_dragging)
        beginDragging();
    Point min = minimumContentOffset(), max = maximumContentOffset();
    Point offset = contentOffset();
    bool horizontal = max.x > min.x || m_alwaysBounceHorizontal;
    bool vertical = max.y > min.y || m_alwaysBounceVertical;
    auto move = [&](double value, double delta, double lo, double hi, bool axis) {
        if (!axis)
            return value;
        double next = value - delta;
        if (!m_bounces)
            return std::clamp(next, lo, hi);
        // Past an edge the content follows the finger at half speed.
        if ((next < lo && delta > 0) || (next > hi && delta < 0)) {
            double outside = next < lo ? std::min(0.0, value - lo) : std::max(0.0, value - hi);
            double inside = next < lo ? std::max(0.0, value - lo) : std::max(0.0, hi - value);
            double rest = std::abs(delta) - inside;
            double edge = next < lo ? lo : hi;
            double sign = next < lo ? -1 : 1;
            return edge + outside + sign * rest / 2;
        }
        return next;
    };
    offset.x = move(offset.x, fingerDelta.x, min.x, max.x, horizontal);
    offset.y = move(offset.y, fingerDelta.y, min.y, max.y, vertical);
    setContentOffset(offset);
}

Point ScrollView::restingOffset(Point offset, Point velocity) const
{
    Point target = offset;
    Size page = bounds().size;
    if (m_pagingEnabled && page.width > 0 && page.height > 0) {
        // Settle on the page the view has moved into, or the next one in the direction of
        // a flick.
        auto settle = [](double value, double start, double v, double length) {
            double from = std::round(start / length);
            double pageIndex = std::round(value / length);
            if (v < 0 && pageIndex <= from && value > from * length)
                pageIndex = from + 1;
            else if (v > 0 && pageIndex >= from && value < from * length)
                pageIndex = from - 1;
            return pageIndex * length;
        };
        target.x = settle(offset.x, m_dragStartOffset.x, velocity.x, page.width);
        target.y = settle(offset.y, m_dragStartOffset.y, velocity.y, page.height);
    } else {
        // A flick carries the content on by ten steps of its last velocity.
        target.x -= velocity.x * 10;
        target.y -= velocity.y * 10;
    }
    return clamped(target);
}

void ScrollView::endDragging(Point velocity)
{
    if (!m_dragging)
        return;
    auto keep = self();
    m_dragging = false;
    Point offset = contentOffset();
    // The delegate sees the offset where the finger left it, as a pull-to-refresh header
    // needs, and may change the inset before the view settles.
    bool decelerate = velocity != Point {} || restingOffset(offset, velocity) != offset;
    if (auto d = delegate())
        d->scrollViewDidEndDragging(*this, decelerate);
    Point target = restingOffset(contentOffset(), velocity);
    decelerate = decelerate || target != contentOffset();
    if (!decelerate)
        return;
    m_decelerating = true;
    if (auto d = delegate())
        d->scrollViewWillBeginDecelerating(*this);
    setContentOffset(target);
    std::weak_ptr<View> weak = self();
    m_animationTimer = RunLoop::main().schedule(kAnimationDuration, [this, weak] {
        if (auto strong = weak.lock()) {
            m_animationTimer = 0;
            finishAnimation(true);
        }
    });
}

void ScrollView::finishAnimation(bool deceleration)
{
    auto keep = self();
    if (deceleration) {
        m_decelerating = false;
        if (auto d = delegate())
            d->scrollViewDidEndDecelerating(*this);
    } else if (auto d = delegate()) {
        d->scrollViewDidEndScrollingAnimation(*this);
    }
}

}
