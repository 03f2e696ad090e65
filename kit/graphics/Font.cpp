/*
 * Builds fonts on the bundled family and reads their ascent and descent from Pango through the
 * shared registry, under its lock. The metrics are queried anew on every call; no result is kept.
 */
#include "kit/graphics/Font.h"

#include "kit/graphics/FontRegistry.h"

#include <sstream>

namespace kit {

namespace {

constexpr const char* kSystemFamily = "Noto Sans CJK SC";

struct Metrics {
    double ascent = 0, descent = 0;
};

// Holds the shared registry's lock for the whole query, because Pango is used only under it. Pango
// reports the metrics in its own units, which are divided by PANGO_SCALE to give points. The
// metrics and the description are both freed before returning.
Metrics metricsOf(const Font& font)
{
    auto& registry = FontRegistry::shared();
    std::lock_guard lock(registry.mutex());
    PangoFontDescription* description = FontRegistry::describe(font);
    PangoFontMetrics* metrics = pango_context_get_metrics(registry.context(), description, nullptr);
    Metrics result { double(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE,
        double(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE };
    pango_font_metrics_unref(metrics);
    pango_font_description_free(description);
    return result;
}

}

Font::Font(std::string family, double pointSize, bool bold)
    : m_family(std::move(family))
    , m_pointSize(pointSize)
    , m_bold(bold)
{
}

Font Font::systemFont(double size)
{
    return Font(kSystemFamily, size, false);
}

Font Font::boldSystemFont(double size)
{
    return Font(kSystemFamily, size, true);
}

Font Font::fontWithName(std::string_view name, double size)
{
    // Only the bundled family exists here; the app's named fonts keep their weight.
    return Font(kSystemFamily, size, name.find("Bold") != std::string_view::npos);
}

double Font::ascender() const
{
    return metricsOf(*this).ascent;
}

double Font::descender() const
{
    // Pango gives the descent as a positive distance below the baseline, so it is negated here.
    return -metricsOf(*this).descent;
}

double Font::lineHeight() const
{
    Metrics m = metricsOf(*this);
    // There is no extra leading: an ascent of 14 and a descent of 4 give a line height of 18.
    return m.ascent + m.descent;
}

std::string Font::pangoDescription() const
{
    std::ostringstream out;
    // A bold font of 15 points gives "Noto Sans CJK SC, Noto Color Emoji Bold 15px", with the size
    // written in the stream's default format.
    out << m_family << ", Noto Color Emoji " << (m_bold ? "Bold " : "") << m_pointSize << "px";
    return out.str();
}

}
