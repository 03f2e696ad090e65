#include "kit/graphics/ShownText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <pango/pango.h>

namespace kit {

namespace {

// The narrowest printing character of the bundled fonts is about a fifth of the font size
// wide (a thin space; "i", "l" and "|" are wider). Characters without a width (joiners,
// spaces of zero width) are counted as if they had one, so a text made of thousands of them
// shows fewer of them than it has, which nobody can see.
constexpr double kNarrowestAdvance = 0.2;
// A grapheme cluster is cut after this many characters: Unicode's stream-safe text format
// allows 30 combining marks in a row, and a longer run is an attack, not a language.
constexpr size_t kMaxClusterChars = 32;
// Pieces of a long paragraph that Pango shapes separately hold about this many characters;
// they end where a line may break, so that no kerning pair is split.
constexpr size_t kItemChars = 512;
constexpr size_t kItemSlack = 64;

// The end of the paragraph that starts at `from` and the length of its separator (Pango's
// paragraph separators: "\n", "\r", "\r\n" and U+2029). Only the first `most` bytes are
// read: a paragraph longer than that ends there, without a separator.
std::pair<size_t, size_t> paragraphEnd(std::string_view text, size_t from, size_t most = std::string_view::npos)
{
    size_t stop = most < text.size() - from ? from + most : text.size();
    // The first byte c in [at, before), found with memchr: texts may be megabytes long.
    auto first = [&](char c, size_t at, size_t before) {
        const void* found = at < before ? std::memchr(text.data() + at, c, before - at) : nullptr;
        return found ? static_cast<size_t>(static_cast<const char*>(found) - text.data()) : before;
    };
    size_t end = first('\n', from, stop);
    end = first('\r', from, end);
    for (size_t at = first('\xE2', from, end); at < end; at = first('\xE2', at + 1, end))
        if (text.substr(at, 3) == "\xE2\x80\xA9")
            return { at, 3 };
    if (end == stop)
        return { stop, 0 };
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
        return { end, 2 };
    return { end, 1 };
}

bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The character boundaries of a piece of text and Pango's break rules at each of them.
struct Breaks {
    std::vector<size_t> offsets; // byte offset of each boundary, the end included
    std::vector<PangoLogAttr> attrs;

    // Whether the piece was UTF-8; nothing else is read of a piece that is not.
    bool valid = true;

    explicit Breaks(std::string_view text)
    {
        valid = g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
        if (!valid)
            return;
        for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p))
            offsets.push_back(static_cast<size_t>(p - text.data()));
        offsets.push_back(text.size());
        attrs.resize(offsets.size());
        pango_get_log_attrs(text.data(), static_cast<int>(text.size()), -1, pango_language_get_default(), attrs.data(),
            static_cast<int>(attrs.size()));
    }
};

// Where `clusters` grapheme clusters of text[from, to) end, counted from its start (or
// begin, counted from its end); the far end of the range when it holds no more. `counted`
// is set to the clusters up to the cut: all those of the range when it holds no more. A
// window that is not UTF-8 clears `valid` and ends the count.
size_t clusterCut(
    std::string_view text, size_t from, size_t to, size_t clusters, bool fromEnd, size_t& counted, bool& valid)
{
    // Only a window at the counted end is read: first one for clusters of one character of
    // up to four bytes (letters, ideographs, most emoji), then one for clusters of up to
    // four such characters, which every ordinary text fits, then one for clusters of
    // kMaxClusterChars characters, which every text fits.
    const size_t widest = clusters * kMaxClusterChars * 4;
    for (size_t most : { clusters * 4, clusters * 16, widest }) {
        size_t windowStart = from, windowEnd = to;
        if (to - from > most && !fromEnd) {
            windowEnd = from + most;
            while (windowEnd > from && isContinuationByte(text[windowEnd]))
                --windowEnd;
        } else if (to - from > most) {
            windowStart = to - most;
            while (windowStart < to && isContinuationByte(text[windowStart]))
                ++windowStart;
        }
        Breaks breaks(text.substr(windowStart, windowEnd - windowStart));
        if (!breaks.valid) {
            valid = false;
            counted = 0;
            return fromEnd ? to : from;
        }
        // The first window's own end is a boundary only where the range ends.
        size_t last = breaks.offsets.size() - 1, count = 0, since = 0;
        for (size_t step = 1; step <= last; ++step) {
            size_t i = fromEnd ? last - step : step;
            ++since;
            if (!breaks.attrs[i].is_cursor_position && since < kMaxClusterChars)
                continue;
            since = 0;
            bool whole = (fromEnd ? windowStart == from : windowEnd == to) || most == widest;
            if (++count == clusters && (step < last || whole)) {
                counted = count;
                return windowStart + breaks.offsets[i];
            }
        }
        counted = count;
        if (windowStart == from && windowEnd == to)
            break;
    }
    return fromEnd ? from : to;
}

}

size_t ShownText::clustersPerLine(double lineWidth, double smallestFontSize, double narrowestAdvance)
{
    double narrowest = std::max(kNarrowestAdvance, narrowestAdvance) * std::max(1.0, smallestFontSize);
    double clusters = std::ceil(std::clamp(lineWidth, 1.0, kMaxShownExtent) / narrowest);
    return static_cast<size_t>(clusters) + 1;
}

ShownText::ShownText(std::string_view text, const ShownTextLimits& limits)
{
    const size_t perLine = clustersPerLine(limits.lineWidth, limits.smallestFontSize, limits.narrowestAdvance);
    // Every paragraph begins a line of its own and fills at least as many lines as its
    // clusters need at the most a line holds, so what a paragraph kept whole fills is not
    // there for the ones after it.
    size_t linesLeft = static_cast<size_t>(std::max(1, limits.lines));
    size_t from = 0;
    while (from < text.size() && linesLeft > 0 && m_valid) {
        size_t budget = (limits.wraps ? linesLeft : 1) * perLine;
        // The budget's clusters end within this many bytes; a paragraph that is longer is cut
        // and fills every line left, so that without its end nothing after it is read.
        size_t most = budget * kMaxClusterChars * 4;
        auto [end, separator] = paragraphEnd(text, from, limits.keepsEnd ? std::string_view::npos : most + 1);
        size_t next = end + separator;
        // A paragraph of no more bytes than a line holds clusters fills one line at most.
        size_t clusters = 0;
        size_t head = end - from <= perLine ? end : clusterCut(text, from, end, budget, false, clusters, m_valid);
        if (!m_valid)
            break;
        if (head == end) {
            keep(text, from, next);
            size_t filled = limits.wraps ? std::max<size_t>(1, (clusters + perLine - 1) / perLine) : 1;
            linesLeft -= std::min(filled, linesLeft);
        } else if (!limits.keepsEnd) {
            keep(text, from, head);
            break;
        } else {
            // An ellipsis at the head or in the middle shows the paragraph's end as well.
            keep(text, from, head);
            size_t tail = clusterCut(text, head, end, budget, true, clusters, m_valid);
            keep(text, std::max(head, tail), end);
            keep(text, end, next);
            --linesLeft;
        }
        from = next;
    }
    if (!m_valid) {
        m_text.clear();
        m_pieces.clear();
        return;
    }
    // Paragraphs past the last one kept are left out too.
    size_t wholeKept = 0;
    for (const Piece& piece : m_pieces) {
        if (piece.from != wholeKept)
            break;
        wholeKept = piece.to;
    }
    if (wholeKept < text.size())
        m_firstCut = wholeKept;
    findItemBoundaries();
}

void ShownText::keep(std::string_view whole, size_t from, size_t to)
{
    if (from >= to || !m_valid)
        return;
    // Pieces read through for their clusters were checked then; a short one is checked here.
    if (!g_utf8_validate(whole.data() + from, static_cast<gssize>(to - from), nullptr)) {
        m_valid = false;
        return;
    }
    m_text.append(whole.substr(from, to - from));
    if (!m_pieces.empty() && m_pieces.back().to == from)
        m_pieces.back().to = to;
    else
        m_pieces.push_back({ from, to });
}

size_t ShownText::map(size_t offset) const
{
    size_t mapped = 0;
    for (const Piece& piece : m_pieces)
        mapped += std::clamp(offset, piece.from, piece.to) - piece.from;
    return mapped;
}

void ShownText::findItemBoundaries()
{
    if (m_text.size() <= kItemChars)
        return;
    Breaks breaks(m_text);
    size_t since = 0;
    for (size_t i = 1; i + 1 < breaks.offsets.size(); ++i) {
        const PangoLogAttr& attr = breaks.attrs[i];
        if (attr.is_mandatory_break) {
            since = 0;
            continue;
        }
        ++since;
        bool split = since >= kItemChars && attr.is_cursor_position
            && (attr.is_line_break || since >= kItemChars + kItemSlack);
        if (split) {
            m_itemBoundaries.push_back(breaks.offsets[i]);
            since = 0;
        }
    }
}

}
