#pragma once
// The texts of a window that a person meets cut or overlapped at their edges: a label's text
// drawn over another text or across a picture or mark that another view draws (a chevron,
// an icon, a line), cut by a view that clips it or by an opaque view drawn over part of it,
// or running past the window's edge where nothing scrolls it into view; and the labels that
// show less than their whole text (an ellipsis, or lines left out), for the fields that must
// show all of it.
//
// Everything is measured by ink: where a view's own drawing puts pixels that are at least a
// quarter opaque, drawn alone at two pixels a point. A label's frame would overstate its text
// (a wide label whose short text ends before its neighbour begins is no fault), and so would
// its lines' boxes (a font's line is higher than its glyphs). A text that lies wholly on a
// picture (a duration on a thumbnail, a title on a banner) is drawn there on purpose; one
// that crosses a picture's edge is not. Only what a person can see counts: a text scrolled
// out of its scroll view, off the window or wholly under an opaque view is not compared.

#include "kit/graphics/Geometry.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace zun::test {

// Frames in points are fractions, and antialiased edges reach a little further than a glyph:
// a point of overlap is nothing a person sees.
inline constexpr double kTextSlack = 1.0;

// The box around the ink of the view's own drawing (not its background, not its subviews)
// within `area` of its bounds, in its bounds coordinates; empty when it draws nothing there.
inline kit::Rect inkOfDrawing(kit::View& view, kit::Rect area)
{
    constexpr double kScale = 2;
    area = area.intersection(view.drawingBounds());
    if (area.isEmpty())
        return {};
    auto image = kit::Image::create(area.size, kScale);
    if (!image)
        return {};
    {
        kit::GraphicsContext context(image);
        context.translate(-area.x(), -area.y());
        view.drawRect(context, area);
    }
    int x0 = image->pixelWidth(), y0 = image->pixelHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < image->pixelHeight(); ++y)
        for (int x = 0; x < image->pixelWidth(); ++x)
            if ((image->pixelAt(x, y) >> 24) >= 64) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return {};
    return { area.x() + x0 / kScale, area.y() + y0 / kScale, (x1 + 1 - x0) / kScale, (y1 + 1 - y0) / kScale };
}

// Where the label's text puts ink, in the label's bounds coordinates (empty without text).
inline kit::Rect drawnTextRect(kit::Label& label)
{
    return label.text().empty() ? kit::Rect {} : inkOfDrawing(label, label.drawingBounds());
}

// Whether the label shows less than its whole text: its line is wider than the label, or its
// wrapped lines are more than it shows.
inline bool showsLessThanItsText(const kit::Label& label)
{
    kit::Rect b = label.bounds();
    if (label.text().empty() || b.isEmpty())
        return false;
    kit::AttributedString text = label.attributedText()
        ? *label.attributedText()
        : kit::AttributedString(label.text(), label.font(), label.textColor());
    if (label.numberOfLines() == 1) {
        kit::TextLayout whole(text, 0, kit::LineBreakMode::Clip, 1, label.textAlignment());
        return whole.size().width > b.width() + kTextSlack / 2;
    }
    kit::TextLayout whole(text, b.width(), kit::LineBreakMode::WordWrap, 0, label.textAlignment());
    return whole.size().height > label.textRectInBounds().height() + kTextSlack / 2;
}

// A short name of a view for a message: a label's text's beginning, or the view's class, and
// its frame in the window.
inline std::string describeView(const kit::View& view)
{
    std::string name;
    if (auto label = dynamic_cast<const kit::Label*>(&view)) {
        std::string text = label->text();
        // At most twelve characters, cut between characters of UTF-8.
        std::size_t end = 0;
        for (int characters = 0; end < text.size() && characters < 12; ++characters)
            do
                ++end;
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
        name = "\"" + text.substr(0, end) + (end < text.size() ? "…\"" : "\"");
    } else {
        name = typeid(view).name();
    }
    kit::Rect f = view.convertRectTo(view.bounds(), nullptr);
    char frame[96];
    std::snprintf(frame, sizeof frame, " at (%.1f, %.1f, %.1f x %.1f)", f.x(), f.y(), f.width(), f.height());
    return name + frame;
}

struct TextEdgeFaults {
    // Each a sentence naming the views and what is wrong.
    std::vector<std::string> overlapping;
    std::vector<std::string> cut;
    [[nodiscard]] bool empty() const { return overlapping.empty() && cut.empty(); }
    [[nodiscard]] std::string all() const
    {
        std::string text;
        for (const auto& list : { &overlapping, &cut })
            for (const auto& fault : *list)
                text += fault + "\n";
        return text;
    }
};

// The faults among the shown views (those of ScreenFixture::findAll<kit::View>, in drawing
// order), within the window's bounds.
inline TextEdgeFaults textEdgeFaults(const std::vector<std::shared_ptr<kit::View>>& shown, kit::Rect windowBounds)
{
    struct Placed {
        kit::View* view;
        std::size_t order;
        bool text;
        kit::Rect ink; // in the window, whole
        kit::Rect visible; // the part of it that the window and the clipping views around it show
        const kit::View* scroller; // the innermost scroll view around it, if any
    };
    struct Cover {
        const kit::View* view;
        std::size_t order;
        kit::Rect area;
        const kit::View* scroller;
    };
    auto isAncestor = [](const kit::View* ancestor, const kit::View* view) {
        for (auto v = view->superview(); v; v = v->superview())
            if (v.get() == ancestor)
                return true;
        return false;
    };
    auto past = [](const kit::Rect& inner, const kit::Rect& outer, bool across, bool down) {
        return (across && (inner.minX() < outer.minX() - kTextSlack || inner.maxX() > outer.maxX() + kTextSlack))
            || (down && (inner.minY() < outer.minY() - kTextSlack || inner.maxY() > outer.maxY() + kTextSlack));
    };
    auto meets = [](const kit::Rect& a, const kit::Rect& b) {
        kit::Rect both = a.intersection(b);
        return both.width() >= kTextSlack && both.height() >= kTextSlack;
    };
    auto within = [](const kit::Rect& inner, const kit::Rect& outer) {
        return inner.minX() >= outer.minX() - kTextSlack && inner.maxX() <= outer.maxX() + kTextSlack
            && inner.minY() >= outer.minY() - kTextSlack && inner.maxY() <= outer.maxY() + kTextSlack;
    };

    TextEdgeFaults faults;
    std::vector<Placed> placed;
    std::vector<Cover> covers;
    for (std::size_t order = 0; order < shown.size(); ++order) {
        kit::View* view = shown[order].get();
        // The part of the window that the clipping views around it let show, and which of
        // them, other than a scroll view (which shows part of its content by design), cuts it.
        kit::Rect clip = windowBounds;
        bool scrollsAcross = false, scrollsDown = false;
        const kit::View* scroller = nullptr;
        const kit::View* clipper = nullptr;
        kit::Rect clipperArea;
        for (auto v = view->superview(); v; v = v->superview()) {
            kit::Rect area = v->convertRectTo(v->bounds(), nullptr);
            auto scroll = dynamic_cast<const kit::ScrollView*>(v.get());
            if (scroll) {
                scroller = scroller ? scroller : scroll;
                scrollsAcross = scrollsAcross || scroll->contentSize().width > scroll->bounds().width();
                scrollsDown = scrollsDown || scroll->contentSize().height > scroll->bounds().height();
            }
            if (!v->clipsToBounds())
                continue;
            if (!scroll && !clipper) {
                clipper = v.get();
                clipperArea = area;
            }
            clip = clip.intersection(area);
        }
        if (clip.isEmpty())
            continue;
        kit::Rect frame = view->convertRectTo(view->bounds(), nullptr);
        const kit::Color& background = view->backgroundColor();
        if (background.alpha >= 0.99 && view->alpha() >= 0.99 && !dynamic_cast<kit::Window*>(view))
            covers.push_back({ view, order, frame.intersection(clip), scroller });

        auto label = dynamic_cast<kit::Label*>(view);
        bool text = label && !label->text().empty();
        // Plain views, scroll views and windows draw nothing of their own but their background.
        bool draws = text
            || (typeid(*view) != typeid(kit::View) && !dynamic_cast<kit::ScrollView*>(view)
                && !dynamic_cast<kit::Window*>(view));
        if (!draws)
            continue;
        // A text is measured whole, to see it cut; other drawing only where it can show.
        kit::Rect area = text ? view->drawingBounds() : view->convertRectFrom(clip, nullptr);
        kit::Rect ink = inkOfDrawing(*view, area);
        if (ink.isEmpty())
            continue;
        ink = view->convertRectTo(ink, nullptr);
        kit::Rect visible = ink.intersection(clip);
        if (visible.width() < kTextSlack || visible.height() < kTextSlack)
            continue;
        if (text) {
            if (clipper && meets(ink, clipperArea) && past(ink, clipperArea, true, true))
                faults.cut.push_back(describeView(*view) + " is cut by the " + describeView(*clipper) + " around it");
            else if (past(ink, windowBounds, !scrollsAcross, !scrollsDown))
                faults.cut.push_back(describeView(*view) + " runs past the window's edge");
            // A row's text stays in its row. (A button's title may stand beside or under its
            // picture, outside the button, by design.)
            for (auto v = view->superview(); v; v = v->superview()) {
                if (!dynamic_cast<kit::TableViewCell*>(v.get()))
                    continue;
                if (past(ink, v->convertRectTo(v->bounds(), nullptr), true, true))
                    faults.cut.push_back(describeView(*view) + " runs out of the row that holds it");
                break;
            }
        }
        placed.push_back({ view, order, text, ink, visible, scroller });
    }

    // Whether an opaque view drawn after `under` and before the order `before` hides all of
    // `part`.
    auto hidden = [&](const Placed& under, const kit::Rect& part, std::size_t before) {
        for (const Cover& cover : covers)
            if (cover.order > under.order && cover.order < before && !isAncestor(cover.view, under.view)
                && within(part, cover.area))
                return true;
        return false;
    };
    std::vector<const Placed*> seen;
    for (const Placed& each : placed) {
        if (hidden(each, each.visible, SIZE_MAX))
            continue;
        seen.push_back(&each);
        if (!each.text)
            continue;
        // An opaque view of the same scrolling content drawn over part of the text cuts it;
        // one outside the text's scroll view (a bar over a list) does not, as the text
        // scrolls out from under it.
        for (const Cover& cover : covers) {
            if (cover.order <= each.order || isAncestor(cover.view, each.view) || cover.scroller != each.scroller)
                continue;
            if (meets(each.visible, cover.area) && !within(each.visible, cover.area)) {
                faults.cut.push_back(describeView(*each.view) + " is partly under the " + describeView(*cover.view));
                break;
            }
        }
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        for (std::size_t j = i + 1; j < seen.size(); ++j) {
            const Placed& a = *seen[i];
            const Placed& b = *seen[j];
            if (!a.text && !b.text)
                continue;
            kit::Rect both = a.visible.intersection(b.visible);
            if (both.width() < kTextSlack || both.height() < kTextSlack)
                continue;
            // What is drawn between them may hide where they meet.
            if (hidden(a, both, b.order))
                continue;
            // A text that lies wholly within a picture (on it, or under a see-through one)
            // is there on purpose.
            if (!a.text && within(b.visible, a.ink))
                continue;
            if (!b.text && within(a.visible, b.ink))
                continue;
            faults.overlapping.push_back(
                describeView(*a.view) + " and " + describeView(*b.view) + " are drawn over each other");
        }
    }
    return faults;
}

}
