#include "kit/graphics/TextLayout.h"

#include "kit/foundation/UsableCores.h"
#include "kit/graphics/FontRegistry.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/ShownText.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace kit {

namespace {

guint16 channel(double value)
{
    return static_cast<guint16>(std::lround(std::clamp(value, 0.0, 1.0) * 65535));
}

void changeColor(PangoAttrList* list, const Color& color, guint start, guint end)
{
    PangoAttribute* foreground
        = pango_attr_foreground_new(channel(color.red), channel(color.green), channel(color.blue));
    foreground->start_index = start;
    foreground->end_index = end;
    pango_attr_list_change(list, foreground);
    // Pango reads an alpha of 0 as "not set" and draws opaque; 1 in 65535 is invisible.
    PangoAttribute* alpha = pango_attr_foreground_alpha_new(std::max<guint16>(channel(color.alpha), 1));
    alpha->start_index = start;
    alpha->end_index = end;
    pango_attr_list_change(list, alpha);
}

// When not every line fits the height: the bottom of the last whole line that does (the
// first line counts even when it is taller) and that line's height, in Pango units.
std::optional<std::pair<int, int>> lastLineWithin(PangoLayout* layout, double height)
{
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    std::optional<std::pair<int, int>> last;
    int lines = 0, bottom = 0, lineHeight = 0;
    do {
        int y0 = 0, y1 = 0;
        pango_layout_iter_get_line_yrange(iter, &y0, &y1);
        if (lines > 0 && double(y1) / PANGO_SCALE > height + 1e-6) {
            last = { bottom, lineHeight };
            break;
        }
        bottom = y1;
        lineHeight = y1 - y0;
        ++lines;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return last;
}

// Whether the lines shown (within the height and the line limit) are followed by one more
// that begins before `cut`, where the laid-out text left something out: the lines shown
// then break as they would in the whole text.
bool runsPastLastLineShown(PangoLayout* layout, double height, int lineLimit, size_t cut)
{
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int lines = 0;
    bool past = false;
    do {
        int y0 = 0, y1 = 0;
        pango_layout_iter_get_line_yrange(iter, &y0, &y1);
        if (lines > 0 && ((lineLimit > 0 && lines >= lineLimit) || double(y1) / PANGO_SCALE > height + 1e-6)) {
            past = static_cast<size_t>(pango_layout_iter_get_index(iter)) < cut;
            break;
        }
        ++lines;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return past;
}

// The characters on each of the lines of a layout but its last, on average; 0 for a layout
// of one line.
double charactersPerLine(PangoLayout* layout)
{
    int lines = pango_layout_get_line_count(layout);
    if (lines < 2)
        return 0;
    PangoLayoutLine* last = pango_layout_get_line_readonly(layout, lines - 1);
    const char* text = pango_layout_get_text(layout);
    return double(g_utf8_strlen(text, last->start_index)) / (lines - 1);
}

// The height of the lowest line of a layout in points, 0 for a layout without lines.
double lowestLine(PangoLayout* layout)
{
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int lowest = 0;
    do {
        int y0 = 0, y1 = 0;
        pango_layout_iter_get_line_yrange(iter, &y0, &y1);
        if (y1 > y0 && (lowest == 0 || y1 - y0 < lowest))
            lowest = y1 - y0;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return double(lowest) / PANGO_SCALE;
}

// No line is lower than 1.15 font sizes (lines of letters and ideographs are 1.45 high,
// lines of emoji alone 1.17). A text is first laid out for this many lines; then for lines
// as low as the lowest of those, holding this many times the characters those held on
// average; and when the text's later lines hold more or are lower, for the lowest lines of
// any text holding more again.
constexpr double kLowestLine = 1.15;
constexpr int kProbeLines = 8;
constexpr double kNearSlack = 1.1;
constexpr double kLineSlack = 1.25;

std::atomic<std::uint64_t> g_charactersLaidOut = 0;

constexpr double kNoLimit = 1e6;

// Threads that measure texts in batches, each with a font registry of its own. They start
// as batches need them and last until exit. A batch takes as many of them as the cores the
// process may run on leave besides the calling thread, counted again for every batch, so
// that a process narrowed to fewer cores (taskset, a container) measures on the calling
// thread alone rather than with threads that only take turns with it.
class MeasuringThreads {
public:
    static MeasuringThreads& shared()
    {
        static auto* threads = new MeasuringThreads;
        return *threads;
    }

    // How many threads help the calling thread with a batch now, started when needed.
    size_t helpers()
    {
        size_t wanted = std::min<size_t>(usableCores() - 1, kMostThreads);
        std::lock_guard lock(m_mutex);
        // A thread that cannot be started leaves its share to the others and the caller.
        while (m_count < wanted && !m_cannotStart) {
            try {
                start();
                ++m_count;
            } catch (const std::system_error&) {
                m_cannotStart = true;
            }
        }
        return std::min(m_count, wanted);
    }

    // Runs work(0) ... work(count - 1) on these threads and the calling one together, and
    // returns when all have run. Whoever is free takes the next index, the calling thread
    // too, so the batch never waits for a thread that is busy or still starting; a thread
    // that comes late finds nothing left and does not touch the work.
    void runTogether(size_t count, const std::function<void(size_t)>& work)
    {
        size_t helping = count < 2 ? 0 : helpers();
        if (helping == 0) {
            for (size_t i = 0; i < count; ++i)
                work(i);
            return;
        }
        struct Batch {
            std::atomic<size_t> next = 0;
            std::mutex mutex;
            std::condition_variable finished;
            size_t done = 0;
        };
        auto batch = std::make_shared<Batch>();
        const auto* shared = &work;
        auto take = [batch, shared, count] {
            size_t mine = 0;
            for (size_t i = batch->next++; i < count; i = batch->next++, ++mine)
                (*shared)(i);
            if (mine > 0) {
                std::lock_guard lock(batch->mutex);
                batch->done += mine;
                batch->finished.notify_all();
            }
        };
        for (size_t i = 0; i < std::min(helping, count - 1); ++i)
            post(take);
        take();
        std::unique_lock lock(batch->mutex);
        batch->finished.wait(lock, [&] { return batch->done == count; });
    }

private:
    // More threads than this measure little faster, and each keeps its own fonts.
    static constexpr size_t kMostThreads = 4;

    MeasuringThreads() = default;

    // The queue holds at most one job for each thread: a batch's jobs only offer help, so
    // when the threads are still busy with earlier ones, a job more is dropped and the
    // calling thread does its share.
    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_jobs.size() >= m_count)
                return;
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    // Called with m_mutex held.
    void start()
    {
        std::thread([this] {
            FontRegistry::useOwnOnThisThread();
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock lock(m_mutex);
                    m_wake.wait(lock, [this] { return !m_jobs.empty(); });
                    job = std::move(m_jobs.front());
                    m_jobs.pop_front();
                }
                job();
            }
        }).detach();
    }

    size_t m_count = 0;
    bool m_cannotStart = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
};

bool ellipsizes(LineBreakMode mode)
{
    return mode == LineBreakMode::TruncateHead || mode == LineBreakMode::TruncateMiddle
        || mode == LineBreakMode::TruncateTail;
}

// Widths and heights that are not finite, or beyond any screen, mean no limit.
double limitOrNone(double value)
{
    return std::isfinite(value) && value < kNoLimit ? value : 0;
}

double roundUp(double value)
{
    return std::ceil(value - 1e-6);
}

}

struct TextLayout::Impl {
    // The registry of the thread that laid the text out; a layout stays with its context.
    FontRegistry* registry = &FontRegistry::current();
    PangoLayout* layout = nullptr;
    double maxWidth = 0;
    bool pangoWidthSet = false;
    TextAlignment alignment = TextAlignment::Left;
    int visibleLines = 0;
    Size size;
    // The part of the text that was laid out, and the size of the whole text given.
    std::optional<ShownText> shown;
    size_t givenSize = 0;
    // What the layout was made with, to tell whether it can stand for another.
    Font font;
    Color color;
    LineBreakMode mode = LineBreakMode::WordWrap;
    int numberOfLines = 0;
    double maxHeight = 0;
    bool plain = true;
    bool wraps = false;
    bool truncates = false;

    ~Impl()
    {
        if (layout) {
            std::lock_guard lock(registry->mutex());
            g_object_unref(layout);
        }
    }
};

TextLayout::TextLayout(std::string_view text, const Font& font, double maxWidth, LineBreakMode mode, int numberOfLines,
    TextAlignment alignment, double maxHeight)
    : m_impl(std::make_unique<Impl>())
{
    // The text is read where it is, not copied: texts may be megabytes long.
    layOut(text, font, Color::black(), {}, maxWidth, mode, numberOfLines, alignment, maxHeight);
}

TextLayout::TextLayout(const AttributedString& text, double maxWidth, LineBreakMode mode, int numberOfLines,
    TextAlignment alignment, double maxHeight)
    : m_impl(std::make_unique<Impl>())
{
    layOut(text.string(), text.font(), text.color(), text.runs(), maxWidth, mode, numberOfLines, alignment, maxHeight);
}

void TextLayout::layOut(std::string_view text, const Font& font, const Color& color,
    const std::vector<AttributedString::Run>& runs, double maxWidth, LineBreakMode mode, int numberOfLines,
    TextAlignment alignment, double maxHeight)
{
    Impl& d = *m_impl;
    maxWidth = limitOrNone(maxWidth);
    maxHeight = limitOrNone(maxHeight);
    d.maxWidth = maxWidth;
    d.alignment = alignment;
    d.font = font;
    d.color = color;
    d.mode = mode;
    d.numberOfLines = numberOfLines;
    d.maxHeight = maxHeight;
    d.plain = runs.empty();
    // Pango wants valid UTF-8; malformed bytes become replacement characters instead of
    // making it drop the text. A plain text is checked only as far as it is read for what is
    // shown; the ranges of an attributed text count over the whole of it.
    std::string madeValid;
    std::string_view string = text;
    auto makeValid = [&] {
        gchar* valid = g_utf8_make_valid(string.data(), static_cast<gssize>(string.size()));
        madeValid = valid;
        g_free(valid);
        string = madeValid;
    };
    if (!runs.empty() && !g_utf8_validate(string.data(), static_cast<gssize>(string.size()), nullptr))
        makeValid();

    PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
    switch (mode) {
    case LineBreakMode::TruncateHead:
        ellipsize = PANGO_ELLIPSIZE_START;
        break;
    case LineBreakMode::TruncateTail:
        ellipsize = PANGO_ELLIPSIZE_END;
        break;
    case LineBreakMode::TruncateMiddle:
        ellipsize = PANGO_ELLIPSIZE_MIDDLE;
        break;
    default:
        break;
    }
    // One line that is clipped is laid out unwrapped and cut when drawn.
    bool wraps = maxWidth > 0 && (numberOfLines != 1 || ellipsize != PANGO_ELLIPSIZE_NONE);
    // Truncation needs a limit; without one the text simply wraps (Pango would otherwise
    // keep only the first line of each paragraph).
    bool truncates = wraps && ellipsize != PANGO_ELLIPSIZE_NONE && (numberOfLines > 0 || maxHeight > 0);
    d.wraps = wraps;
    d.truncates = truncates;
    // Without a height, as much is shown as any view can be tall.
    double heightLimit = maxHeight > 0 ? maxHeight : kMaxShownExtent;

    // Only what the lines can show is laid out; no line is less than a font size high.
    double smallestFontSize = font.pointSize();
    for (const auto& run : runs)
        if (run.font)
            smallestFontSize = std::min(smallestFontSize, run.font->pointSize());
    ShownTextLimits limits;
    limits.lineWidth = maxWidth > 0 ? maxWidth : kMaxShownExtent;
    limits.lines = static_cast<int>(std::floor(heightLimit / std::max(1.0, smallestFontSize))) + 1;
    if (numberOfLines > 0)
        limits.lines = std::min(limits.lines, numberOfLines);
    limits.wraps = wraps;
    limits.keepsEnd = truncates && ellipsize != PANGO_ELLIPSIZE_END;
    limits.smallestFontSize = smallestFontSize;

    auto& registry = *d.registry;
    std::lock_guard lock(registry.mutex());
    d.givenSize = text.size();
    // Lays out what the limits keep of the text, wrapped but not yet truncated.
    auto layOutShown = [&](const ShownTextLimits& kept) {
        d.shown.emplace(string, kept);
        if (!d.shown->valid()) {
            makeValid();
            d.shown.emplace(string, kept);
        }
        const ShownText& shown = *d.shown;
        const std::string& laid = shown.text();
        if (d.layout)
            g_object_unref(d.layout);
        d.layout = pango_layout_new(registry.context());
        pango_layout_set_text(d.layout, laid.data(), static_cast<int>(laid.size()));
        g_charactersLaidOut += static_cast<std::uint64_t>(g_utf8_strlen(laid.data(), static_cast<gssize>(laid.size())));

        PangoFontDescription* base = FontRegistry::describe(font);
        pango_layout_set_font_description(d.layout, base);

        PangoAttrList* attributes = pango_attr_list_new();
        changeColor(attributes, color, 0, static_cast<guint>(laid.size()));
        pango_font_description_free(base);
        // The family of each range of the laid text whose run names a font, the last one
        // winning as it does in Pango's list.
        std::vector<std::pair<std::pair<guint, guint>, const std::string*>> runFamilies;
        for (const auto& run : runs) {
            size_t endUnit
                = run.range.length > SIZE_MAX - run.range.location ? SIZE_MAX : run.range.location + run.range.length;
            guint start
                = static_cast<guint>(shown.map(AttributedString::byteOffsetOfUtf16(string, run.range.location)));
            guint end = static_cast<guint>(shown.map(AttributedString::byteOffsetOfUtf16(string, endUnit)));
            if (start >= end)
                continue;
            if (run.color)
                changeColor(attributes, *run.color, start, end);
            if (run.font) {
                PangoFontDescription* description = FontRegistry::describe(*run.font);
                PangoAttribute* attribute = pango_attr_font_desc_new(description);
                attribute->start_index = start;
                attribute->end_index = end;
                pango_attr_list_change(attributes, attribute);
                pango_font_description_free(description);
                runFamilies.push_back({ { start, end }, &run.font->familyName() });
            }
        }
        // A character followed by the text variation selector asks for its plain glyph, in the
        // families that put every font of outlines before the colour emoji font.
        constexpr std::string_view kTextSelector = "\xEF\xB8\x8E";
        for (size_t at = laid.find(kTextSelector); at != std::string::npos; at = laid.find(kTextSelector, at + 1)) {
            if (at == 0)
                continue;
            auto start = static_cast<guint>(g_utf8_find_prev_char(laid.data(), laid.data() + at) - laid.data());
            const std::string* family = &font.familyName();
            for (const auto& [range, named] : runFamilies)
                if (range.first <= start && start < range.second)
                    family = named;
            PangoAttribute* plain = pango_attr_family_new(FontRegistry::textPresentationFamilies(*family).c_str());
            plain->start_index = start;
            plain->end_index = static_cast<guint>(at + kTextSelector.size());
            pango_attr_list_insert(attributes, plain);
        }
        // A change of attribute makes Pango start a new item; "fallback on" is the default, so
        // these change nothing but where a long paragraph's items end.
        size_t itemStart = 0;
        for (size_t boundary : shown.itemBoundaries()) {
            PangoAttribute* item = pango_attr_fallback_new(TRUE);
            item->start_index = static_cast<guint>(itemStart);
            item->end_index = static_cast<guint>(boundary);
            pango_attr_list_insert(attributes, item);
            itemStart = boundary;
        }
        pango_layout_set_attributes(d.layout, attributes);
        pango_attr_list_unref(attributes);

        pango_layout_set_wrap(d.layout, mode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        // Without a width, lines align within the widest of them.
        pango_layout_set_alignment(d.layout,
            alignment == TextAlignment::Center      ? PANGO_ALIGN_CENTER
                : alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                    : PANGO_ALIGN_LEFT);
        if (wraps) {
            // Rounded up, so that text laid out in exactly its own measured width stays on one line.
            pango_layout_set_width(d.layout, static_cast<int>(std::ceil(maxWidth * PANGO_SCALE - 1e-3)));
            d.pangoWidthSet = true;
        }
        return shown.firstCut();
    };

    // The limits hold for the narrowest characters on the lowest lines, many times what most
    // texts need. A long wrapped text is first laid out for a few lines, which show how many
    // characters its lines hold, then as far as lines of that many (and some more) reach;
    // when that runs past the last line shown, with nothing left out before, the lines shown
    // are those of the whole text.
    bool laidOut = false;
    if (wraps && !limits.keepsEnd) {
        ShownTextLimits guess = limits;
        guess.lines = std::min(limits.lines,
            static_cast<int>(std::floor(heightLimit / (kLowestLine * std::max(1.0, smallestFontSize)))) + 2);
        ShownTextLimits probe = guess;
        probe.lines = std::min(guess.lines, kProbeLines);
        size_t cut = layOutShown(probe);
        laidOut = cut == std::string::npos || runsPastLastLineShown(d.layout, heightLimit, numberOfLines, cut);
        double perLine = charactersPerLine(d.layout);
        double lowest = lowestLine(d.layout);
        auto layOutFor = [&](ShownTextLimits kept, double lineHeight, double slack) {
            if (lineHeight > 0)
                kept.lines = std::min(kept.lines, static_cast<int>(std::floor(heightLimit / lineHeight)) + 2);
            kept.narrowestAdvance = kept.lineWidth / (slack * perLine * std::max(1.0, smallestFontSize));
            size_t keptCut = layOutShown(kept);
            return keptCut == std::string::npos || runsPastLastLineShown(d.layout, heightLimit, numberOfLines, keptCut);
        };
        if (!laidOut && perLine > 0)
            laidOut = layOutFor(guess, lowest, kNearSlack) || layOutFor(guess, 0, kLineSlack);
    }
    if (!laidOut)
        layOutShown(limits);

    if (wraps) {
        if (truncates && numberOfLines > 0) {
            pango_layout_set_ellipsize(d.layout, ellipsize);
            pango_layout_set_height(d.layout, -numberOfLines);
        } else if (truncates) {
            // A text whose lines all fit the height is shown whole, as it was measured. Pango
            // guesses from the height of the line before whether a line is the last one
            // that fits, so it is given the bottom of the last whole line that fits and
            // half of that line again, and ellipsizes that line.
            if (auto last = lastLineWithin(d.layout, maxHeight)) {
                pango_layout_set_ellipsize(d.layout, ellipsize);
                pango_layout_set_height(d.layout, last->first + last->second / 2);
            }
        }
    }

    if (string.empty()) {
        d.visibleLines = 0;
        d.size = {};
        return;
    }

    // Keep the whole lines within the line limit and the height (at least one).
    PangoLayoutIter* iter = pango_layout_get_iter(d.layout);
    int lines = 0;
    double width = 0, bottom = 0;
    do {
        int y0 = 0, y1 = 0;
        pango_layout_iter_get_line_yrange(iter, &y0, &y1);
        if (lines > 0 && numberOfLines > 0 && lines >= numberOfLines)
            break;
        if (lines > 0 && double(y1) / PANGO_SCALE > heightLimit + 1e-6)
            break;
        PangoRectangle logical;
        pango_layout_line_get_extents(pango_layout_iter_get_line_readonly(iter), nullptr, &logical);
        width = std::max(width, double(logical.width) / PANGO_SCALE);
        bottom = double(y1) / PANGO_SCALE;
        ++lines;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);

    // A line without a width is measured no wider than any view can be.
    width = std::min(width, maxWidth > 0 ? maxWidth : kMaxShownExtent);
    d.visibleLines = lines;
    d.size = { width, bottom };
}

TextLayout::~TextLayout() = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

Size TextLayout::size() const
{
    return m_impl->size;
}

int TextLayout::lineCount() const
{
    return m_impl->visibleLines;
}

std::uint64_t TextLayout::charactersLaidOut()
{
    return g_charactersLaidOut;
}

int TextLayout::unknownGlyphCount() const
{
    std::lock_guard lock(m_impl->registry->mutex());
    return pango_layout_get_unknown_glyphs_count(m_impl->layout);
}

void TextLayout::draw(GraphicsContext& context, const Rect& rect) const
{
    const Impl& d = *m_impl;
    if (d.visibleLines == 0 || rect.isEmpty() || !context.canDraw() || !std::isfinite(rect.x())
        || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) || !std::isfinite(rect.height()))
        return;
    double dx = alignmentOffset(rect.width());

    cairo_t* cr = context.cairo();
    cairo_save(cr);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), std::min(rect.height(), d.size.height));
    cairo_clip(cr);
    double alpha = context.alpha();
    if (alpha < 1)
        cairo_push_group(cr);
    cairo_move_to(cr, rect.x() + dx, rect.y());
    {
        std::lock_guard lock(m_impl->registry->mutex());
        pango_cairo_show_layout(cr, d.layout);
    }
    if (alpha < 1) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
}

bool TextLayout::showsAsIfMadeWith(const Font& font, const Color& color, double maxWidth, LineBreakMode mode,
    int numberOfLines, TextAlignment alignment, double maxHeight) const
{
    const Impl& d = *m_impl;
    if (!d.plain || !(font == d.font) || !(color == d.color) || mode != d.mode || numberOfLines != d.numberOfLines
        || alignment != d.alignment)
        return false;
    maxWidth = limitOrNone(maxWidth);
    maxHeight = limitOrNone(maxHeight);
    if (maxWidth == d.maxWidth && maxHeight == d.maxHeight)
        return true;
    // Otherwise both must wrap within a width, and cut the text alike. Lines are filled one
    // after another until the next piece does not fit: a width that holds every line of
    // this layout and is no wider than the one it was made for breaks them at the same
    // places. A height that holds every line shown and is no higher than the one it was made
    // for shows the same lines, and the same last line is cut with an ellipsis.
    bool wraps = maxWidth > 0 && (numberOfLines != 1 || ellipsizes(mode));
    bool truncates = wraps && ellipsizes(mode) && (numberOfLines > 0 || maxHeight > 0);
    if (!wraps || !d.wraps || truncates != d.truncates)
        return false;
    constexpr double kSlack = 1e-6;
    double height = maxHeight > 0 ? maxHeight : kMaxShownExtent;
    double madeHeight = d.maxHeight > 0 ? d.maxHeight : kMaxShownExtent;
    return d.size.width <= maxWidth + kSlack && maxWidth <= d.maxWidth && d.size.height <= height + kSlack
        && height <= madeHeight;
}

double TextLayout::alignmentOffset(double width) const
{
    const Impl& d = *m_impl;
    double span = d.pangoWidthSet ? d.maxWidth : d.size.width;
    if (d.alignment == TextAlignment::Center)
        return (width - span) / 2;
    if (d.alignment == TextAlignment::Right)
        return width - span;
    return 0;
}

Rect TextLayout::caretRect(size_t offset, const Rect& rect) const
{
    const Impl& d = *m_impl;
    const std::string& laid = d.shown->text();
    int index = static_cast<int>(std::min(d.shown->map(std::min(offset, d.givenSize)), laid.size()));
    PangoRectangle strong;
    {
        std::lock_guard lock(m_impl->registry->mutex());
        pango_layout_get_cursor_pos(d.layout, index, &strong, nullptr);
    }
    return { rect.x() + alignmentOffset(rect.width()) + double(strong.x) / PANGO_SCALE,
        rect.y() + double(strong.y) / PANGO_SCALE, 0, double(strong.height) / PANGO_SCALE };
}

size_t TextLayout::offsetAtPoint(Point point, const Rect& rect) const
{
    const Impl& d = *m_impl;
    const std::string& laid = d.shown->text();
    double x = point.x - rect.x() - alignmentOffset(rect.width());
    double y = std::max(0.0, point.y - rect.y());
    // Below the last line shown: on that line.
    if (d.visibleLines > 0)
        y = std::min(y, d.size.height - 0.5);
    auto scaled = [](double v) { return static_cast<int>(std::clamp(v, -kNoLimit, kNoLimit) * PANGO_SCALE); };
    int index = 0, trailing = 0;
    {
        std::lock_guard lock(m_impl->registry->mutex());
        pango_layout_xy_to_index(d.layout, scaled(x), scaled(y), &index, &trailing);
    }
    // Past the middle of a cluster: after it (trailing counts its characters).
    size_t at = std::min(static_cast<size_t>(std::max(index, 0)), laid.size());
    for (; trailing > 0 && at < laid.size(); --trailing)
        at = static_cast<size_t>(g_utf8_next_char(laid.data() + at) - laid.data());
    // Back to the given text: the first of its offsets that falls there.
    size_t low = 0, high = d.givenSize;
    while (low < high) {
        size_t mid = low + (high - low) / 2;
        if (d.shown->map(mid) < at)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

Size TextLayout::sizeWithFont(std::string_view text, const Font& font)
{
    Size size = TextLayout(text, font, 0, LineBreakMode::Clip).size();
    return { roundUp(size.width), roundUp(size.height) };
}

Size TextLayout::sizeWithFont(std::string_view text, const Font& font, Size constrainedSize, LineBreakMode mode)
{
    Size size
        = TextLayout(text, font, constrainedSize.width, mode, 0, TextAlignment::Left, constrainedSize.height).size();
    return { roundUp(size.width), roundUp(size.height) };
}

Rect TextLayout::boundingRect(std::string_view text, const Font& font, Size size)
{
    Size laid = TextLayout(text, font, size.width, LineBreakMode::WordWrap, 0, TextAlignment::Left, size.height).size();
    return { 0, 0, laid.width, laid.height };
}

std::vector<Rect> TextLayout::boundingRects(const std::vector<std::string_view>& texts, const Font& font, Size size)
{
    std::vector<Rect> rects(texts.size());
    MeasuringThreads::shared().runTogether(
        texts.size(), [&](size_t i) { rects[i] = boundingRect(texts[i], font, size); });
    return rects;
}

std::vector<std::shared_ptr<const TextLayout>> TextLayout::layOutTogether(const std::vector<std::string_view>& texts,
    const Font& font, double maxWidth, LineBreakMode mode, int numberOfLines, TextAlignment alignment, double maxHeight)
{
    std::vector<std::shared_ptr<const TextLayout>> layouts(texts.size());
    MeasuringThreads::shared().runTogether(texts.size(), [&](size_t i) {
        layouts[i]
            = std::make_shared<const TextLayout>(texts[i], font, maxWidth, mode, numberOfLines, alignment, maxHeight);
    });
    return layouts;
}

std::size_t TextLayout::measuringThreadCount()
{
    return MeasuringThreads::shared().helpers();
}

Rect TextLayout::boundingRect(const AttributedString& text, Size size)
{
    Size laid = TextLayout(text, size.width, LineBreakMode::WordWrap, 0, TextAlignment::Left, size.height).size();
    return { 0, 0, laid.width, laid.height };
}

}
