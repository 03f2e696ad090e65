#pragma once
// The headless view, in place of the phone's view: a rectangle in its superview with
// visual properties, ordered subviews, autoresizing, hit-testing, gesture recognisers and
// drawing. Views live in shared pointers made by create(); a parent holds its children,
// a child points back weakly. Subclasses override layoutSubviews, drawRect, the touch
// callbacks, hitTest, pointInside and sizeThatFits.

#include "kit/graphics/Color.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/Responder.h"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace kit {

class GestureRecognizer;
class GraphicsContext;
class Image;
class ViewSlides;
class Window;
enum class GestureKind;

// How a view's content (an image view's image) fills its bounds.
enum class ViewContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

class View : public Responder {
public:
    enum Autoresizing : unsigned {
        AutoresizingNone = 0,
        FlexibleLeftMargin = 1 << 0,
        FlexibleWidth = 1 << 1,
        FlexibleRightMargin = 1 << 2,
        FlexibleTopMargin = 1 << 3,
        FlexibleHeight = 1 << 4,
        FlexibleBottomMargin = 1 << 5,
    };

    [[nodiscard]] static std::shared_ptr<View> create(Rect frame = {});
    ~View() override;

    // Makes a view of a subclass and runs its didCreate(), where it can add subviews (a
    // constructor cannot: the view is not yet in its shared pointer). A subclass with a
    // protected constructor names View as a friend.
    template<typename T, typename... Args> [[nodiscard]] static std::shared_ptr<T> make(Args&&... args)
    {
        static_assert(std::is_base_of_v<View, T>, "View::make makes views only");
        std::shared_ptr<T> view(new T(std::forward<Args>(args)...));
        static_cast<View*>(view.get())->didCreate();
        return view;
    }

    template<typename T = View> [[nodiscard]] std::shared_ptr<T> self()
    {
        return std::static_pointer_cast<T>(shared_from_this());
    }

    // Geometry. The frame is derived from center, bounds size and transform; changing the
    // size resizes autoresizing subviews and asks for layout.
    [[nodiscard]] Rect frame() const;
    virtual void setFrame(Rect frame);
    [[nodiscard]] Rect bounds() const { return m_bounds; }
    virtual void setBounds(Rect bounds);
    [[nodiscard]] Point center() const { return m_center; }
    void setCenter(Point center);
    [[nodiscard]] const AffineTransform& transform() const { return m_transform; }
    void setTransform(const AffineTransform& transform);

    // Tree.
    [[nodiscard]] std::shared_ptr<View> superview() const { return m_superview.lock(); }
    [[nodiscard]] const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void removeFromSuperview();
    [[nodiscard]] bool isDescendantOfView(const View* view) const;
    // The window at the root of the tree, none while the view is not in one.
    [[nodiscard]] std::shared_ptr<Window> window() const;

    [[nodiscard]] int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // This view or the first descendant, depth first, with the tag.
    [[nodiscard]] std::shared_ptr<View> viewWithTag(int tag);

    // Visual properties.
    [[nodiscard]] bool isHidden() const { return m_hidden; }
    virtual void setHidden(bool hidden);
    [[nodiscard]] double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    [[nodiscard]] const Color& backgroundColor() const { return m_backgroundColor; }
    virtual void setBackgroundColor(const Color& color);
    [[nodiscard]] bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    [[nodiscard]] double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    // One flag for the view's clipping and its layer's masking, as on the phone.
    [[nodiscard]] bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips);
    [[nodiscard]] bool masksToBounds() const { return m_clipsToBounds; }
    void setMasksToBounds(bool masks) { setClipsToBounds(masks); }
    [[nodiscard]] double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    [[nodiscard]] const Color& borderColor() const { return m_borderColor; }
    void setBorderColor(const Color& color);
    [[nodiscard]] ViewContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ViewContentMode mode);

    // Autoresizing: how this view follows when its superview's size changes.
    [[nodiscard]] unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    [[nodiscard]] bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool on) { m_autoresizesSubviews = on; }

    // Interaction.
    [[nodiscard]] bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool on) { m_userInteractionEnabled = on; }
    [[nodiscard]] bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool on) { m_multipleTouchEnabled = on; }
    [[nodiscard]] bool isExclusiveTouch() const { return m_exclusiveTouch; }
    void setExclusiveTouch(bool on) { m_exclusiveTouch = on; }

    // The deepest visible, interactive descendant (or this view) under the point, given in
    // this view's coordinates.
    [[nodiscard]] virtual std::shared_ptr<View> hitTest(Point point, const Event* event);
    [[nodiscard]] virtual bool pointInside(Point point, const Event* event) const;
    // A wheel or two-finger scroll over the point (in this view's coordinates) by the
    // amounts the window reports; true when the view took it. The window offers it from the
    // innermost view outwards before it moves a scroll view.
    virtual bool wheelScrolled(Point point, double dx, double dy)
    {
        (void)point;
        (void)dx;
        (void)dy;
        return false;
    }

    // Gesture recognisers, offered the touches of this view and its descendants first.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    // Removes every recogniser of one kind (every swipe recogniser, for example).
    void removeGestureRecognizers(GestureKind kind);
    [[nodiscard]] const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const
    {
        return m_gestureRecognizers;
    }

    // Layout. A view that the window shows and that waits for layout gets a frame.
    void setNeedsLayout();
    [[nodiscard]] bool needsLayout() const { return m_needsLayout; }
    // Lays out this view when asked to, then its subviews.
    void layoutIfNeeded();
    virtual void layoutSubviews() { }
    [[nodiscard]] virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // Drawing. drawRect draws the view's own content in its bounds' coordinates, after
    // the background and before the subviews.
    virtual void drawRect(GraphicsContext& context, Rect rect);
    // Asks for the view to be drawn again. Only a view that can be seen (isShown) asks the
    // window for a frame: one out of sight is drawn afresh anyway once it comes into sight.
    void setNeedsDisplay();
    // Asks for a part of the view (in its bounds coordinates) to be drawn again.
    void setNeedsDisplayInRect(Rect rect);
    // Where the view's own drawing (background, drawRect, border) may reach, in its bounds
    // coordinates: its bounds, unless a subclass draws beyond them. A redraw of the view
    // clears and draws again this much and what it reached before, and a frame that draws
    // only a part of the window leaves out every view whose drawing does not reach that part.
    [[nodiscard]] virtual Rect drawingBounds() const { return m_bounds; }
    // Draws the view and its visible subviews into the context, whose coordinates are the
    // view's bounds coordinates: background, clipping, drawRect, subviews in order, border.
    void renderInContext(GraphicsContext& context);
    // Lays out the tree, then renders the view's bounds into a new image (scale 0: the
    // device's scale).
    [[nodiscard]] std::shared_ptr<Image> render(double scale = 0);
    // Lays out the tree, then draws again the parts (in bounds coordinates) of an image that
    // render() made of this view, leaving the rest of it as it was. Each part, widened to
    // whole pixels, is cleared and drawn by the views whose drawing reaches it, and only by
    // them, so that the image ends as a whole new render would.
    void renderAgain(const std::shared_ptr<Image>& image, const std::vector<Rect>& parts);
    // How often a redraw of this view was asked for, seen or not.
    [[nodiscard]] unsigned displayRequests() const { return m_displayRequests; }
    // Whether some of the view can be seen: it is in a window, neither it nor a superview is
    // hidden or fully transparent, and its bounds reach into the window and into the visible
    // part of every superview that clips (a scroll view shows only its bounds' part of its
    // content).
    [[nodiscard]] bool isShown() const;
    // Counts, over the process, what may have changed the picture of a window: the redraws
    // asked for by views that can be seen, and the changes of geometry, visibility, subviews
    // and layout of views in a window with nothing hiding them. Besides input and running
    // animations, the desktop window draws only when this changed.
    [[nodiscard]] static unsigned long long shownChanges();
    // What changed in the pictures of windows since the last call: the parts that views that
    // can be seen asked to redraw, in the coordinates of their window's bounds, or everything,
    // when a view's geometry, visibility or place in a shown tree changed.
    struct ChangedArea {
        bool everything = false;
        std::vector<Rect> parts;
    };
    [[nodiscard]] static ChangedArea takeChangedArea();

    // Slides, which move views in this view's picture alone while screens change: frames,
    // hit-testing and whoever reads the tree see every view where it lies all along. An
    // animation runs while a view slides, so that the desktop window draws frames, and this
    // view is drawn afresh when a slide ends.
    // Draws a subview moved from its place by an offset that goes from `from` to `to` over
    // the duration on the clock, easing in and out. One that slid out (to a nonzero offset)
    // stays drawn there until it leaves this view.
    void slideSubview(const std::shared_ptr<View>& subview, Point from, Point to, double duration);
    // Draws a view that has just left this view (a screen pushed away or popped) where it
    // lay, moved by an offset from `from` to `to` over the duration, below the subviews or
    // above them, until the slide ends.
    void slideLeavingView(std::shared_ptr<View> view, Point from, Point to, double duration, bool above);
    // Ends every slide in this view at once, so that a new change starts from a settled
    // picture.
    void stopSlides();
    // How far the subview (or a view that left) is drawn from its place now.
    [[nodiscard]] Point slideOffset(const View& view) const;

    // Coordinates. A null view means the window's coordinates.
    [[nodiscard]] Point convertPointTo(Point point, const View* view) const;
    [[nodiscard]] Point convertPointFrom(Point point, const View* view) const;
    [[nodiscard]] Rect convertRectTo(Rect rect, const View* view) const;
    [[nodiscard]] Rect convertRectFrom(Rect rect, const View* view) const;
    // The map from this view's bounds coordinates to its superview's.
    [[nodiscard]] AffineTransform transformToSuperview() const;
    // The map from this view's coordinates to the root of its tree.
    [[nodiscard]] AffineTransform transformToRoot() const;

    // Makes the first responder give up when it is this view or inside it; returns
    // whether none is left there.
    bool endEditing(bool force);

    [[nodiscard]] std::shared_ptr<Responder> nextResponder() const override;
    // A screen that owns this view puts itself between the view and its superview.
    void setNextResponderOverride(std::weak_ptr<Responder> responder) { m_nextResponder = std::move(responder); }

protected:
    explicit View(Rect frame);

    // Runs once right after make() created the view; overrides call the base first.
    virtual void didCreate() { }

    // Makes `replacement` the subview kept in `slot`: the view kept before leaves the tree,
    // and the new one goes on top of the other subviews, or behind them all with `behind`.
    void replaceKeptSubview(std::shared_ptr<View>& slot, std::shared_ptr<View> replacement, bool behind = false);

    virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
    virtual void didMoveToSuperview() { }
    virtual void didMoveToWindow() { }
    virtual void didAddSubview(View* subview) { (void)subview; }
    virtual void willRemoveSubview(View* subview) { (void)subview; }
    // Where a subview is drawn, from its bounds coordinates to this view's: where it lies,
    // moved by its slide when it slides (a screen that slides in).
    [[nodiscard]] virtual AffineTransform drawingTransformOfSubview(const View& subview) const;

private:
    void resizeSubviews(Size oldSize);
    // Whether the view is in a window with neither it nor a superview hidden or fully
    // transparent, wherever it lies.
    [[nodiscard]] bool isInShownTree() const;
    // Counts a change of this view's geometry, visibility or subviews when the view was or
    // is now in a shown tree (`wasShown` says the former).
    void noteShownChange(bool wasShown) const;
    // The part of a rect of the view (in bounds coordinates) that may be seen, in the
    // coordinates of its window's bounds; none when the view cannot be seen there.
    [[nodiscard]] std::optional<Rect> shownPart(Rect part) const;
    // The drawing bounds with a margin for smoothed edges.
    [[nodiscard]] Rect drawingReach() const;
    // Keeps a part of the view (bounds coordinates) for the next takeChangedArea.
    void noteDisplayRequest(const std::optional<Rect>& part);
    // renderInContext; with `reachedOnly`, views whose drawing does not reach the context's
    // clip are left out.
    void renderTree(GraphicsContext& context, bool reachedOnly);
    void attach(const std::shared_ptr<View>& view, std::size_t index);
    void addSlide(std::shared_ptr<View> subview, std::shared_ptr<View> leaving, bool above, Point from, Point to,
        double duration);
    // Draws the views that left this view and slide, below the subviews or above them.
    void renderLeaving(GraphicsContext& context, bool reachedOnly, bool above);
    void notifyMovedToWindow();
    [[nodiscard]] std::size_t indexOf(const View* view) const;

    Point m_center;
    Rect m_bounds;
    AffineTransform m_transform;
    std::weak_ptr<View> m_superview;
    std::vector<std::shared_ptr<View>> m_subviews;
    std::vector<std::shared_ptr<GestureRecognizer>> m_gestureRecognizers;
    std::weak_ptr<Responder> m_nextResponder;
    int m_tag = 0;
    bool m_hidden = false;
    double m_alpha = 1;
    Color m_backgroundColor;
    bool m_opaque = true;
    double m_cornerRadius = 0;
    bool m_clipsToBounds = false;
    double m_borderWidth = 0;
    Color m_borderColor = Color::black();
    ViewContentMode m_contentMode = ViewContentMode::ScaleToFill;
    unsigned m_autoresizingMask = AutoresizingNone;
    bool m_autoresizesSubviews = true;
    bool m_userInteractionEnabled = true;
    bool m_multipleTouchEnabled = false;
    bool m_exclusiveTouch = false;
    bool m_needsLayout = true;
    unsigned m_displayRequests = 0;
    // Where the view's drawing reached when it was last drawn, in bounds coordinates.
    Rect m_drawnReach;
    // What was asked to be redrawn since the window last drew: the whole view, or a part.
    bool m_displayListed = false;
    bool m_displayWhole = false;
    Rect m_displayPart;
    // Made by the first slide.
    std::unique_ptr<ViewSlides> m_slides;
};

}
