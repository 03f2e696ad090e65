/*
 * Keeps a view's geometry as a center, bounds and transform, and derives its frame from them; it
 * also keeps the order of subviews, moves views between superviews and windows, hit tests,
 * converts coordinates and draws the tree with cairo. Setters that change what shows call
 * noteShownChange or setNeedsDisplay. Both raise a shared count; the first marks everything as
 * changed, and the second lists the view for a partial redraw. takeChangedArea empties that list
 * into rectangles in the root window's bounds coordinates, and renderAgain redraws just those
 * rectangles on an image that render made. Slides shift a subview, or draw a view that has left
 * the tree, while an animation runs.
 */
#include "kit/ui/View.h"

#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Animation.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/MenuController.h"
#include "kit/ui/ViewSlides.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <array>
#include <cairo.h>
#include <cmath>
#include <utility>

namespace kit {

namespace {
// Views live on the main thread, and so do this count and what changed since a window last
// drew: whether everything did, and the views that asked to be redrawn.
unsigned long long g_shownChanges = 0;
bool g_everythingChanged = false;
// Weak, so a listed view that goes away is not kept alive; takeChangedArea skips it.
std::vector<std::weak_ptr<View>> g_redrawsAsked;
// The list is cleared of views that went away once it grows this long, for a program that
// draws without a desktop window to take it (tests, benchmarks).
std::size_t g_redrawsPruneAt = 1024;

// Smoothed edges may colour the pixels around what a view draws, lines drawn along its
// bounds reach half their width beyond them: a redraw covers this much more.
constexpr double kEdgeMargin = 2;
// More parts than this are drawn again as one rectangle around them all.
constexpr std::size_t kMostRedrawnParts = 16;

// The box around a rectangle's corners once transformed.
Rect transformedBox(const AffineTransform& t, const Rect& r)
{
    std::array<Point, 4> corners { t.apply({ r.minX(), r.minY() }), t.apply({ r.maxX(), r.minY() }),
        t.apply({ r.minX(), r.maxY() }), t.apply({ r.maxX(), r.maxY() }) };
    double x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
    for (auto p : corners) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}
}

std::shared_ptr<View> View::create(Rect frame)
{
    return View::make<View>(frame);
}

// The frame is stored as a center plus bounds at origin zero. For example, frame {10,20,100,50}
// gives center {60,45} and bounds {0,0,100,50}.
View::View(Rect frame)
    : m_center { frame.midX(), frame.midY() }
    , m_bounds { 0, 0, frame.width(), frame.height() }
{
}

View::~View()
{
    // Recognizers that outlive the view are left with no view, so they never point at a destroyed
    // one.
    for (auto& recognizer : m_gestureRecognizers)
        recognizer->setView(nullptr);
}

Rect View::frame() const
{
    double w = m_bounds.width(), h = m_bounds.height();
    if (m_transform.isIdentity())
        return { m_center.x - w / 2, m_center.y - h / 2, w, h };
    // The frame of a transformed view is the box around its transformed corners.
    std::array<Point, 4> corners { Point { -w / 2, -h / 2 }, Point { w / 2, -h / 2 }, Point { -w / 2, h / 2 },
        Point { w / 2, h / 2 } };
    // The corners are taken about the center. For example, a 100×50 view turned by 90° has corners
    // (±50,±25) that become (∓25,±50), so its frame is a 50×100 box around the same center.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (auto corner : corners) {
        Point p = m_transform.apply(corner);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return { m_center.x + x0, m_center.y + y0, x1 - x0, y1 - y0 };
}

// With a transform set, only the center moves and the bounds size is kept. Negative widths and
// heights are clamped to zero.
void View::setFrame(Rect frame)
{
    Rect oldFrame = this->frame();
    Size oldSize = m_bounds.size;
    m_center = { frame.midX(), frame.midY() };
    if (m_transform.isIdentity()) {
        m_bounds.size = { std::max(0.0, frame.width()), std::max(0.0, frame.height()) };
    }
    // Only a real size change autoresizes subviews, asks for layout, and redraws views whose
    // content mode is Redraw.
    if (oldSize != m_bounds.size) {
        resizeSubviews(oldSize);
        setNeedsLayout();
        if (m_contentMode == ViewContentMode::Redraw)
            setNeedsDisplay();
    }
    // The frame is compared before and after, so setting an equal frame counts no change.
    if (this->frame() != oldFrame)
        noteShownChange(false);
}

void View::setBounds(Rect bounds)
{
    // Unlike setFrame, setBounds does not clamp the size, and an origin change alone is a shown
    // change.
    Rect oldBounds = m_bounds;
    m_bounds = bounds;
    if (oldBounds.size != m_bounds.size) {
        resizeSubviews(oldBounds.size);
        setNeedsLayout();
    }
    // A scroll view scrolls by its bounds' origin.
    if (oldBounds != m_bounds)
        noteShownChange(false);
}

void View::setCenter(Point center)
{
    // Returning early on an equal value keeps the change count from rising.
    if (center == m_center)
        return;
    m_center = center;
    noteShownChange(false);
}

void View::setTransform(const AffineTransform& transform)
{
    if (transform == m_transform)
        return;
    m_transform = transform;
    noteShownChange(false);
}

bool View::isInShownTree() const
{
    std::shared_ptr<View> parent;
    // The parent is held in a shared_ptr while the raw pointer walks up the tree, so each ancestor
    // stays alive. The result is false if any ancestor is hidden or fully transparent, and true
    // only if the root is a Window.
    for (const View* view = this;; view = parent.get()) {
        if (view->m_hidden || view->m_alpha <= 0)
            return false;
        parent = view->m_superview.lock();
        if (!parent)
            return dynamic_cast<const Window*>(view) != nullptr;
    }
}

bool View::isShown() const
{
    return shownPart(m_bounds).has_value();
}

std::optional<Rect> View::shownPart(Rect part) const
{
    // The part followed up the tree in each superview's bounds coordinates and cut by every
    // superview that clips.
    std::shared_ptr<View> parent;
    for (const View* view = this;; view = parent.get()) {
        // A part cut down to nothing by clipping ends the walk, just as hiding does.
        if (view->m_hidden || view->m_alpha <= 0 || part.isEmpty())
            return std::nullopt;
        parent = view->m_superview.lock();
        if (!parent) {
            // At the root, the part is cut by the root's bounds and is kept only when the root is
            // a window.
            Rect seen = part.intersection(view->m_bounds);
            if (dynamic_cast<const Window*>(view) == nullptr || seen.isEmpty())
                return std::nullopt;
            return seen;
        }
        part = transformedBox(view->transformToSuperview(), part);
        if (parent->m_clipsToBounds)
            part = part.intersection(parent->m_bounds);
    }
}

void View::noteShownChange(bool wasShown) const
{
    // Callers pass wasShown, measured before their change, so that hiding a view still counts even
    // though the view is no longer in a shown tree afterwards. Geometry and visibility changes
    // always mark the whole window as changed.
    if (wasShown || isInShownTree()) {
        ++g_shownChanges;
        g_everythingChanged = true;
    }
}

unsigned long long View::shownChanges()
{
    return g_shownChanges;
}

void View::setNeedsDisplay()
{
    // Requests are counted even when the view cannot be seen. Only a visible view is listed for a
    // partial redraw.
    ++m_displayRequests;
    if (isShown()) {
        ++g_shownChanges;
        noteDisplayRequest(std::nullopt);
    }
}

void View::setNeedsDisplayInRect(Rect rect)
{
    // The rect is in the view's own bounds coordinates, the same coordinates shownPart takes.
    ++m_displayRequests;
    if (shownPart(rect)) {
        ++g_shownChanges;
        noteDisplayRequest(rect);
    }
}

void View::noteDisplayRequest(const std::optional<Rect>& part)
{
    // Partial requests add up as a union, and a whole request overrides them when the area is
    // taken.
    if (part)
        m_displayPart = m_displayPart.unionWith(*part);
    else
        m_displayWhole = true;
    // The listed flag keeps each view in the list at most once, however many requests it gets.
    if (m_displayListed)
        return;
    m_displayListed = true;
    if (g_redrawsAsked.size() >= g_redrawsPruneAt) {
        std::erase_if(g_redrawsAsked, [](const std::weak_ptr<View>& view) { return view.expired(); });
        // The next prune comes at twice the number of survivors, and never below 1024. For
        // example, 300 survivors put it at 1024, and 700 put it at 1400, so pruning costs little
        // per listed view.
        g_redrawsPruneAt = std::max<std::size_t>(1024, 2 * g_redrawsAsked.size());
    }
    // A view that can be seen hangs from a window, which holds it.
    g_redrawsAsked.push_back(self());
}

View::ChangedArea View::takeChangedArea()
{
    ChangedArea area;
    // Both globals are swapped out, so requests made after this call start a fresh area.
    area.everything = std::exchange(g_everythingChanged, false);
    for (const auto& weak : std::exchange(g_redrawsAsked, {})) {
        auto view = weak.lock();
        if (!view)
            continue;
        // A whole view is drawn again where its drawing reached and where it reaches now.
        Rect part = view->m_displayWhole ? view->m_drawnReach.unionWith(view->drawingReach()) : view->m_displayPart;
        view->m_displayListed = false;
        view->m_displayWhole = false;
        view->m_displayPart = {};
        // When everything changed, each view's flags are still reset, but no parts are collected.
        if (area.everything)
            continue;
        if (auto seen = view->shownPart(part))
            area.parts.push_back(*seen);
    }
    if (area.everything)
        area.parts.clear();
    return area;
}

Rect View::drawingReach() const
{
    // For example, drawingBounds {0,0,100,50} gives a reach of {-2,-2,104,54}.
    return drawingBounds().insetBy(-kEdgeMargin, -kEdgeMargin);
}

void View::setNeedsLayout()
{
    // This raises the count without marking everything, so a window knows a pass is due but not
    // what to redraw.
    m_needsLayout = true;
    // A layout that moves a view tells so itself; until then only a frame is needed.
    if (isInShownTree())
        ++g_shownChanges;
}

namespace {

// Spreads a change of the superview's length over the flexible parts of one axis (the
// margin before, the length, the margin after) in proportion to their current lengths,
// evenly when they are all zero.
void spread(
    double delta, double& before, double& length, double& after, bool flexBefore, bool flexLength, bool flexAfter)
{
    // For example, a delta of 30 with a flexible left margin of 10, a flexible width of 20 and a
    // fixed right margin gives +10 to the margin and +20 to the width. If both flexible parts are
    // zero, each gets 15. A negative delta shrinks the parts the same way.
    double total = (flexBefore ? before : 0) + (flexLength ? length : 0) + (flexAfter ? after : 0);
    int count = int(flexBefore) + int(flexLength) + int(flexAfter);
    if (count == 0)
        return;
    auto share = [&](double part) { return total > 0 ? delta * part / total : delta / count; };
    double dBefore = flexBefore ? share(before) : 0;
    double dLength = flexLength ? share(length) : 0;
    double dAfter = flexAfter ? share(after) : 0;
    before += dBefore;
    length += dLength;
    after += dAfter;
}

}

void View::resizeSubviews(Size oldSize)
{
    if (!m_autoresizesSubviews)
        return;
    Size newSize = m_bounds.size;
    // The loop runs over a copy of the list, because setFrame on a subview runs code that could
    // change it.
    for (auto& sub : std::vector(m_subviews)) {
        unsigned mask = sub->m_autoresizingMask;
        if (mask == AutoresizingNone)
            continue;
        Rect f = sub->frame();
        // The right and bottom margins are measured against the old size, so that spreading the
        // delta keeps their sum equal to the new size.
        double left = f.x(), width = f.width(), right = oldSize.width - f.x() - f.width();
        spread(newSize.width - oldSize.width, left, width, right, mask & FlexibleLeftMargin, mask & FlexibleWidth,
            mask & FlexibleRightMargin);
        double top = f.y(), height = f.height(), bottom = oldSize.height - f.y() - f.height();
        spread(newSize.height - oldSize.height, top, height, bottom, mask & FlexibleTopMargin, mask & FlexibleHeight,
            mask & FlexibleBottomMargin);
        // A shrink can drive the length below zero, so it is clamped here.
        sub->setFrame({ left, top, std::max(0.0, width), std::max(0.0, height) });
    }
}

std::size_t View::indexOf(const View* view) const
{
    // From the top: the views taken away are most often the ones added last, so that taking
    // a crowd of them away from the top costs a step each.
    for (std::size_t i = m_subviews.size(); i-- > 0;)
        if (m_subviews[i].get() == view)
            return i;
    // The size of the list means not found, and every caller checks for it.
    return m_subviews.size();
}

void View::attach(const std::shared_ptr<View>& view, std::size_t index)
{
    // A null view, or the view itself, is ignored.
    if (!view || view.get() == this)
        return;
    // The local copy keeps the view alive through the callbacks below, in case the caller's
    // pointer is the last one.
    auto keep = view;
    // Both values are read before the move, because after it they describe the new place.
    auto oldWindow = view->window();
    bool wasShown = view->isInShownTree();
    // The index counts positions after the view is taken out. For example, moving A in A,B,C to
    // index 2 gives B,C,A.
    if (view->superview().get() == this) {
        // Moving within the same superview only changes the order.
        m_subviews.erase(m_subviews.begin() + std::ptrdiff_t(indexOf(view.get())));
        m_subviews.insert(m_subviews.begin() + std::ptrdiff_t(std::min(index, m_subviews.size())), view);
        view->noteShownChange(wasShown);
        return;
    }
    // Hooks run in this order: willMoveToSuperview, the old parent's willRemoveSubview, the
    // removal, the insertion, then didMoveToSuperview and didAddSubview.
    view->willMoveToSuperview(this);
    if (auto old = view->superview()) {
        old->willRemoveSubview(view.get());
        if (old->m_slides)
            old->m_slides->forget(view.get());
        old->m_subviews.erase(old->m_subviews.begin() + std::ptrdiff_t(old->indexOf(view.get())));
    }
    m_subviews.insert(m_subviews.begin() + std::ptrdiff_t(std::min(index, m_subviews.size())), view);
    view->m_superview = self();
    view->didMoveToSuperview();
    didAddSubview(view.get());
    // A change of window ends editing under the old window, tells the whole subtree, and lets the
    // menu controller react.
    if (view->window() != oldWindow) {
        if (oldWindow)
            view->endEditing(true);
        view->notifyMovedToWindow();
        MenuController::sharedMenuController().viewsDidMoveBetweenWindows();
    }
    view->noteShownChange(wasShown);
    // The new superview is laid out again because it now holds one more subview.
    setNeedsLayout();
}

void View::notifyMovedToWindow()
{
    didMoveToWindow();
    // The parent is told before its subviews, and the loop runs over a copy of the list.
    for (auto& sub : std::vector(m_subviews))
        sub->notifyMovedToWindow();
}

void View::addSubview(const std::shared_ptr<View>& view)
{
    attach(view, m_subviews.size());
}

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index)
{
    attach(view, index);
}

void View::replaceKeptSubview(std::shared_ptr<View>& slot, std::shared_ptr<View> replacement, bool behind)
{
    // The slot holds the caller's kept subview: the old one leaves its superview first, and the
    // new one goes to the back or the front.
    if (slot)
        slot->removeFromSuperview();
    slot = std::move(replacement);
    if (slot && behind)
        insertSubview(slot, 0);
    else if (slot)
        addSubview(slot);
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling)
{
    std::size_t i = indexOf(sibling);
    // If the sibling is missing, the view goes on top; otherwise it goes just above the sibling.
    attach(view, i == m_subviews.size() ? i : i + 1);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling)
{
    // If the sibling is missing, indexOf returns the size of the list, so the view goes on top
    // here too.
    attach(view, std::min(indexOf(sibling), m_subviews.size()));
}

void View::bringSubviewToFront(const View* view)
{
    std::size_t i = indexOf(view);
    // A view that is not a subview is left alone.
    if (i == m_subviews.size())
        return;
    // The view is held while it is erased so that the erase cannot destroy it.
    auto keep = m_subviews[i];
    m_subviews.erase(m_subviews.begin() + std::ptrdiff_t(i));
    m_subviews.push_back(keep);
    keep->noteShownChange(false);
}

void View::sendSubviewToBack(const View* view)
{
    std::size_t i = indexOf(view);
    if (i == m_subviews.size())
        return;
    auto keep = m_subviews[i];
    m_subviews.erase(m_subviews.begin() + std::ptrdiff_t(i));
    m_subviews.insert(m_subviews.begin(), keep);
    keep->noteShownChange(false);
}

void View::removeFromSuperview()
{
    auto parent = superview();
    if (!parent)
        return;
    // The parent's reference may be the last one; keep the view alive until it is done.
    auto keep = self();
    // Both values are read while the superview link is still set, because window() and
    // isInShownTree follow it.
    bool hadWindow = window() != nullptr;
    bool wasShown = isInShownTree();
    willMoveToSuperview(nullptr);
    parent->willRemoveSubview(this);
    if (parent->m_slides)
        parent->m_slides->forget(this);
    parent->m_subviews.erase(parent->m_subviews.begin() + std::ptrdiff_t(parent->indexOf(this)));
    // The link is cleared before didMoveToSuperview, so that hook sees no superview.
    m_superview.reset();
    // A field that leaves the screen with this view gives up the keyboard, so that typing
    // never goes into a screen that is no longer shown.
    endEditing(true);
    didMoveToSuperview();
    if (hadWindow) {
        notifyMovedToWindow();
        MenuController::sharedMenuController().viewsDidMoveBetweenWindows();
    }
    noteShownChange(wasShown);
}

bool View::isDescendantOfView(const View* view) const
{
    // A view counts as its own descendant.
    for (const View* v = this; v; v = v->m_superview.lock().get())
        if (v == view)
            return true;
    return false;
}

std::shared_ptr<Window> View::window() const
{
    // This needs the view to be owned by a shared_ptr. The result is the root, or null when the
    // root is not a Window.
    auto root = std::const_pointer_cast<View>(std::static_pointer_cast<const View>(shared_from_this()));
    while (auto parent = root->superview())
        root = parent;
    return std::dynamic_pointer_cast<Window>(root);
}

std::shared_ptr<View> View::viewWithTag(int tag)
{
    // The search is depth first: the view itself, then each subview from back to front.
    if (m_tag == tag)
        return self();
    for (auto& sub : m_subviews)
        if (auto found = sub->viewWithTag(tag))
            return found;
    return nullptr;
}

void View::setHidden(bool hidden)
{
    // Hiding a view hides the field inside it too, which then gives up the keyboard.
    if (hidden && !m_hidden)
        endEditing(true);
    if (hidden == m_hidden)
        return;
    // Visibility is read before the flag changes, so that hiding still counts as a shown change.
    bool wasShown = isInShownTree();
    m_hidden = hidden;
    noteShownChange(wasShown);
}

void View::setAlpha(double alpha)
{
    // For example, 1.5 is stored as 1 and -0.2 as 0; a value that clamps to the current one
    // changes nothing.
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == m_alpha)
        return;
    bool wasShown = isInShownTree();
    m_alpha = alpha;
    noteShownChange(wasShown);
}

void View::setBackgroundColor(const Color& color)
{
    m_backgroundColor = color;
    setNeedsDisplay();
}

void View::setCornerRadius(double radius)
{
    m_cornerRadius = std::max(0.0, radius);
    setNeedsDisplay();
}

void View::setClipsToBounds(bool clips)
{
    m_clipsToBounds = clips;
    setNeedsDisplay();
}

void View::setBorderWidth(double width)
{
    m_borderWidth = std::max(0.0, width);
    setNeedsDisplay();
}

void View::setBorderColor(const Color& color)
{
    m_borderColor = color;
    setNeedsDisplay();
}

void View::setContentMode(ViewContentMode mode)
{
    m_contentMode = mode;
    setNeedsDisplay();
}

std::shared_ptr<View> View::hitTest(Point point, const Event* event)
{
    // Points outside the bounds never reach subviews, even subviews that stick out.
    if (m_hidden || !m_userInteractionEnabled || m_alpha < 0.01 || !pointInside(point, event))
        return nullptr;
    // Subviews are tried from front to back, each with the point moved into its bounds coordinates
    // by inverting transformToSuperview.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        auto sub = *it;
        Point inSub = sub->transformToSuperview().inverted().apply(point);
        if (auto hit = sub->hitTest(inSub, event))
            return hit;
    }
    return self();
}

bool View::pointInside(Point point, const Event*) const
{
    return m_bounds.contains(point);
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    if (!recognizer)
        return;
    // A recognizer moves from its previous view, and one already added is not added twice.
    if (auto old = recognizer->view(); old && old.get() != this)
        old->removeGestureRecognizer(recognizer.get());
    if (std::ranges::find(m_gestureRecognizers, recognizer) == m_gestureRecognizers.end())
        m_gestureRecognizers.push_back(recognizer);
    recognizer->setView(this);
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer)
{
    auto it = std::ranges::find_if(m_gestureRecognizers, [&](auto& r) { return r.get() == recognizer; });
    if (it == m_gestureRecognizers.end())
        return;
    // Held so that setView(nullptr) runs on a live recognizer even if this list held its last
    // reference.
    auto keep = *it;
    m_gestureRecognizers.erase(it);
    keep->setView(nullptr);
}

void View::removeGestureRecognizers(GestureKind kind)
{
    // The loop runs over a copy, because removeGestureRecognizer erases from the member list.
    auto all = m_gestureRecognizers;
    for (auto& recognizer : all)
        if (recognizer->kind() == kind)
            removeGestureRecognizer(recognizer.get());
}

void View::layoutIfNeeded()
{
    auto keep = self();
    if (m_needsLayout) {
        // The flag is cleared before layoutSubviews, so a layout that asks for layout again is
        // left for the next pass.
        m_needsLayout = false;
        layoutSubviews();
    }
    // Subviews are laid out after their parent, which may resize them, and over a copy of the
    // list.
    for (auto& sub : std::vector(m_subviews))
        sub->layoutIfNeeded();
}

Size View::sizeThatFits(Size) const
{
    return m_bounds.size;
}

void View::sizeToFit()
{
    Size size = sizeThatFits(m_bounds.size);
    Rect f = frame();
    // The origin is kept and only the size changes.
    setFrame({ f.origin, size });
}

void View::drawRect(GraphicsContext&, Rect)
{
}

void View::renderInContext(GraphicsContext& context)
{
    renderTree(context, false);
}

void View::renderTree(GraphicsContext& context, bool reachedOnly)
{
    if (m_hidden || m_alpha <= 0)
        return;
    auto keep = self();
    // The reach drawn now is recorded for takeChangedArea to clear next time.
    Rect reach = drawingReach();
    m_drawnReach = reach;
    bool drawsOwn = true;
    if (reachedOnly) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // In a redraw, the clip box is the part being redrawn, in the view's bounds coordinates.
        cairo_clip_extents(context.cairo(), &x0, &y0, &x1, &y1);
        Rect clip { x0, y0, x1 - x0, y1 - y0 };
        // Nothing of a view that clips shows outside its bounds, its subviews included.
        if (m_clipsToBounds && !m_bounds.intersects(clip))
            return;
        // A view whose reach misses the part skips its own drawing, but its subviews are still
        // visited.
        drawsOwn = reach.intersects(clip);
    }
    context.saveGState();
    // A translucent view is drawn as a group so that its overlapping parts blend once.
    bool group = m_alpha < 1;
    if (group)
        cairo_push_group(context.cairo());
    // The background is filled before the clip below, so it uses its own rounded shape.
    if (drawsOwn && !m_backgroundColor.isClear()) {
        if (m_backgroundColor.pattern) {
            context.saveGState();
            if (m_cornerRadius > 0)
                context.clipToRoundedRect(m_bounds, m_cornerRadius);
            context.drawImageTiled(*m_backgroundColor.pattern, m_bounds);
            context.restoreGState();
        } else {
            context.setFillColor(m_backgroundColor);
            if (m_cornerRadius > 0)
                context.fillRoundedRect(m_bounds, m_cornerRadius);
            else
                context.fillRect(m_bounds);
        }
    }
    // This clip covers the content and subviews only, and the border drawn after the restore is
    // not clipped by it.
    context.saveGState();
    if (m_clipsToBounds) {
        if (m_cornerRadius > 0)
            context.clipToRoundedRect(m_bounds, m_cornerRadius);
        else
            context.clipToRect(m_bounds);
    }
    if (drawsOwn) {
        context.saveGState();
        drawRect(context, m_bounds);
        context.restoreGState();
    }
    // Leaving views marked below are drawn under the subviews, and the others above them.
    renderLeaving(context, reachedOnly, false);
    for (auto& sub : std::vector(m_subviews)) {
        if (sub->m_hidden)
            continue;
        context.saveGState();
        context.concat(drawingTransformOfSubview(*sub));
        sub->renderTree(context, reachedOnly);
        context.restoreGState();
    }
    renderLeaving(context, reachedOnly, true);
    context.restoreGState();
    if (drawsOwn && m_borderWidth > 0 && !m_borderColor.isClear()) {
        // The border lies inside the bounds, above the content.
        Rect r = m_bounds.insetBy(m_borderWidth / 2, m_borderWidth / 2);
        context.setStrokeColor(m_borderColor);
        context.setLineWidth(m_borderWidth);
        if (m_cornerRadius > 0)
            context.strokeRoundedRect(r, std::max(0.0, m_cornerRadius - m_borderWidth / 2));
        else
            context.strokeRect(r);
    }
    // The group is painted once at the view's alpha.
    if (group) {
        cairo_pop_group_to_source(context.cairo());
        cairo_paint_with_alpha(context.cairo(), m_alpha);
    }
    context.restoreGState();
}

void View::renderLeaving(GraphicsContext& context, bool reachedOnly, bool above)
{
    if (!m_slides || m_slides->empty())
        return;
    for (auto& view : m_slides->leaving(above)) {
        // One that went into a tree again meanwhile is drawn there, not here.
        if (view->m_hidden || view->superview())
            continue;
        context.saveGState();
        Point offset = m_slides->offsetOf(view.get());
        // A leaving view is placed as it was under this view, then shifted by its slide offset.
        context.concat(view->transformToSuperview().concat(AffineTransform::translation(offset.x, offset.y)));
        view->renderTree(context, reachedOnly);
        context.restoreGState();
    }
}

AffineTransform View::drawingTransformOfSubview(const View& subview) const
{
    AffineTransform placed = subview.transformToSuperview();
    if (!m_slides || m_slides->empty())
        return placed;
    Point offset = m_slides->offsetOf(&subview);
    // The slide offset is applied after placement, so it is in this view's bounds coordinates.
    return placed.concat(AffineTransform::translation(offset.x, offset.y));
}

void View::slideSubview(const std::shared_ptr<View>& subview, Point from, Point to, double duration)
{
    // Only this view's own subviews can slide here.
    if (!subview || subview->superview().get() != this)
        return;
    addSlide(subview, nullptr, false, from, to, duration);
}

void View::slideLeavingView(std::shared_ptr<View> view, Point from, Point to, double duration, bool above)
{
    // Only a view out of every tree can be drawn as leaving.
    if (!view || view.get() == this || view->superview())
        return;
    addSlide(nullptr, std::move(view), above, from, to, duration);
}

void View::addSlide(
    std::shared_ptr<View> subview, std::shared_ptr<View> leaving, bool above, Point from, Point to, double duration)
{
    if (!m_slides)
        m_slides = std::make_unique<ViewSlides>();
    std::uint64_t id = m_slides->add({ subview, std::move(leaving), above, from, to, 0, duration, 0 });
    setNeedsDisplay();
    // The completion holds a weak reference so the animation does not keep the view alive, and it
    // redraws only when end reports that the slide it names was ended.
    std::weak_ptr<View> weak = self();
    Animation::animateWithDuration(duration, {}, [weak, id](bool) {
        auto view = weak.lock();
        if (view && view->m_slides && view->m_slides->end(id))
            view->setNeedsDisplay();
    });
}

void View::stopSlides()
{
    if (!m_slides || m_slides->empty())
        return;
    // All slides end at once; views still leaving are no longer drawn.
    m_slides->clear();
    setNeedsDisplay();
}

Point View::slideOffset(const View& view) const
{
    return m_slides ? m_slides->offsetOf(&view) : Point {};
}

std::shared_ptr<Image> View::render(double scale)
{
    auto keep = self();
    layoutIfNeeded();
    // A scale of zero or less falls back to the device scale. The image has the size of the
    // bounds.
    auto image = Image::create(m_bounds.size, scale > 0 ? scale : deviceScale());
    GraphicsContext context(image);
    // The origin of the bounds is moved to the image's top-left corner, so scrolled content draws
    // where it shows.
    context.translate(-m_bounds.x(), -m_bounds.y());
    // The context is made current so that drawing code can reach it while the tree renders.
    GraphicsContext::pushCurrent(&context);
    renderInContext(context);
    GraphicsContext::popCurrent();
    return image;
}

void View::renderAgain(const std::shared_ptr<Image>& image, const std::vector<Rect>& parts)
{
    if (!image || parts.empty())
        return;
    auto keep = self();
    layoutIfNeeded();
    std::vector<Rect> redrawn = parts;
    // For example, 20 parts become one rectangle around them all.
    if (redrawn.size() > kMostRedrawnParts) {
        Rect around;
        for (const Rect& part : parts)
            around = around.unionWith(part);
        redrawn = { around };
    }
    GraphicsContext context(image);
    context.translate(-m_bounds.x(), -m_bounds.y());
    GraphicsContext::pushCurrent(&context);
    cairo_t* cr = context.cairo();
    const double scale = image->scale();
    for (const Rect& part : redrawn) {
        // Widened to whole pixels of the image, so that a pixel is either drawn afresh or
        // left as it was, never blended with what it showed before.
        double x0 = std::floor((part.minX() - m_bounds.x()) * scale) / scale + m_bounds.x();
        double y0 = std::floor((part.minY() - m_bounds.y()) * scale) / scale + m_bounds.y();
        double x1 = std::ceil((part.maxX() - m_bounds.x()) * scale) / scale + m_bounds.x();
        double y1 = std::ceil((part.maxY() - m_bounds.y()) * scale) / scale + m_bounds.y();
        context.saveGState();
        context.clipToRect({ x0, y0, x1 - x0, y1 - y0 });
        // The part is cleared to transparent first, since renderTree only paints over what is
        // there.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        renderTree(context, true);
        context.restoreGState();
    }
    GraphicsContext::popCurrent();
}

AffineTransform View::transformToSuperview() const
{
    // Bounds coordinates are taken relative to the middle of the bounds, transformed
    // about it, then placed at the center.
    return AffineTransform::translation(-m_bounds.midX(), -m_bounds.midY())
        .concat(m_transform)
        .concat(AffineTransform::translation(m_center.x, m_center.y));
}

AffineTransform View::transformToRoot() const
{
    AffineTransform t;
    for (const View* v = this; v; v = v->m_superview.lock().get()) {
        // A window's own placement is left out, so root coordinates are the window's bounds
        // coordinates; for a root that is not a window, its placement is included.
        if (!v->superview() && dynamic_cast<const Window*>(v))
            break; // The window's own coordinates are the root's.
        t = t.concat(v->transformToSuperview());
    }
    return t;
}

Point View::convertPointTo(Point point, const View* view) const
{
    Point inRoot = transformToRoot().apply(point);
    // A null view means root coordinates.
    return view ? view->transformToRoot().inverted().apply(inRoot) : inRoot;
}

Point View::convertPointFrom(Point point, const View* view) const
{
    Point inRoot = view ? view->transformToRoot().apply(point) : point;
    return transformToRoot().inverted().apply(inRoot);
}

namespace {
Rect boxAround(const std::array<Point, 4>& p)
{
    double x0 = p[0].x, y0 = p[0].y, x1 = p[0].x, y1 = p[0].y;
    for (auto q : p) {
        x0 = std::min(x0, q.x);
        y0 = std::min(y0, q.y);
        x1 = std::max(x1, q.x);
        y1 = std::max(y1, q.y);
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}
}

Rect View::convertRectTo(Rect rect, const View* view) const
{
    // A rotated rect converts to the box around its corners, which can be larger than the rect.
    return boxAround(
        { convertPointTo({ rect.minX(), rect.minY() }, view), convertPointTo({ rect.maxX(), rect.minY() }, view),
            convertPointTo({ rect.minX(), rect.maxY() }, view), convertPointTo({ rect.maxX(), rect.maxY() }, view) });
}

Rect View::convertRectFrom(Rect rect, const View* view) const
{
    return boxAround({ convertPointFrom({ rect.minX(), rect.minY() }, view),
        convertPointFrom({ rect.maxX(), rect.minY() }, view), convertPointFrom({ rect.minX(), rect.maxY() }, view),
        convertPointFrom({ rect.maxX(), rect.maxY() }, view) });
}

bool View::endEditing(bool force)
{
    auto responder = Responder::firstResponder();
    auto view = std::dynamic_pointer_cast<View>(responder);
    // True when no view inside this one is editing, or when the editing view resigns.
    if (!view || !view->isDescendantOfView(this))
        return true;
    if (view->resignFirstResponder())
        return true;
    // When forced, the first responder is cleared even if it refused to resign; the return value
    // is force.
    if (force)
        Responder::setFirstResponder(nullptr);
    return force;
}

std::shared_ptr<Responder> View::nextResponder() const
{
    // An assigned next responder comes before the superview.
    if (auto override = m_nextResponder.lock())
        return override;
    return superview();
}

}
