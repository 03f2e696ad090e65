#include "kit/graphics/FontRegistry.h"

#include "kit/foundation/Log.h"
#include "kit/graphics/Font.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <pango/pangofc-fontmap.h>

namespace kit {

namespace {

// The private configuration names three fonts first for every text: Noto Sans CJK (regular
// and bold), Noto Color Emoji and DejaVu Sans (regular and bold), whose files (kBundledFiles)
// alone may stand for those families, so that text measures the same on every machine
// whatever fonts the user has installed. DejaVu Sans comes last, for the characters that the other two lack:
// among them the replacement character (U+FFFD) that stands for bytes that are not UTF-8.
// A character that none of the three has (a Fraktur letter of mathematics, a rare symbol)
// is drawn with any other installed font that has it, as fontconfig orders them after the
// three, rather than as a box with its code: only such characters ever reach those fonts.
// Pango lays out a run of emoji (characters shown as pictures by default, or asked to be by a
// variation selector) in the generic family "emoji" instead of the text's families, so that
// family names the colour emoji font first. Without it the family is unknown and every font
// matches it equally: DejaVu Sans, which draws the smileys and the moon phases as black
// outlines, would come before the colour font.
// A character followed by the text variation selector (U+FE0E) asks for its plain glyph; the
// layout names the marker family "kit text presentation" for it (textPresentationFamilies),
// whose rule makes every font of outlines come before any font of coloured pictures (a
// font's colour counts before its family in fontconfig's order), so that the colour glyph is
// the last resort.
// The fonts are read through the system's font cache (or the user's, when the system's is
// missing or stale), which saves each process from parsing the CJK collections itself. Its
// rules: no hinting, and the colour emoji font (a bitmap font with one strike) scaled to the
// size asked for, as the system's bitmap-scaling rule does.
constexpr const char* kConfiguration = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <dir>~/.fonts</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <selectfont>
    <acceptfont>
      <pattern><patelt name="file"><string>/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc</string></patelt></pattern>
      <pattern><patelt name="file"><string>/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc</string></patelt></pattern>
      <pattern><patelt name="file"><string>/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf</string></patelt></pattern>
      <pattern><patelt name="file"><string>/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf</string></patelt></pattern>
      <pattern><patelt name="file"><string>/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf</string></patelt></pattern>
    </acceptfont>
    <rejectfont>
      <pattern><patelt name="family"><string>Noto Sans CJK SC</string></patelt></pattern>
      <pattern><patelt name="family"><string>Noto Color Emoji</string></patelt></pattern>
      <pattern><patelt name="family"><string>DejaVu Sans</string></patelt></pattern>
    </rejectfont>
  </selectfont>
  <alias binding="same">
    <family>emoji</family>
    <prefer>
      <family>Noto Color Emoji</family>
      <family>Noto Sans CJK SC</family>
      <family>DejaVu Sans</family>
    </prefer>
  </alias>
  <match target="pattern">
    <test name="family"><string>kit text presentation</string></test>
    <edit name="color" mode="assign"><bool>false</bool></edit>
  </match>
  <match target="pattern">
    <edit name="hinting" mode="assign"><bool>false</bool></edit>
    <edit name="autohint" mode="assign"><bool>false</bool></edit>
  </match>
  <match target="font">
    <test name="outline" compare="eq"><bool>false</bool></test>
    <edit name="pixelsizefixupfactor" mode="assign">
      <divide><name target="pattern">pixelsize</name><name target="font">pixelsize</name></divide>
    </edit>
  </match>
  <match target="font">
    <test name="outline" compare="eq"><bool>false</bool></test>
    <test name="pixelsizefixupfactor" compare="not_eq"><double>1.0</double></test>
    <edit name="matrix" mode="assign">
      <times>
        <name>matrix</name>
        <matrix>
          <name>pixelsizefixupfactor</name> <double>0</double>
          <double>0</double> <name>pixelsizefixupfactor</name>
        </matrix>
      </times>
    </edit>
    <edit name="size" mode="assign"><divide><name>size</name><name>pixelsizefixupfactor</name></divide></edit>
  </match>
</fontconfig>
)";

// The files of the three fonts, as the configuration accepts them.
constexpr const char* kBundledFiles[] = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
    "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

// Whether the font set holds a face of each of the three fonts' files.
bool holdsBundledFiles(const FcFontSet* fonts)
{
    if (!fonts)
        return false;
    for (const char* file : kBundledFiles) {
        bool found = false;
        for (int i = 0; i < fonts->nfont && !found; ++i) {
            FcChar8* path = nullptr;
            found = FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) == FcResultMatch
                && std::strcmp(reinterpret_cast<const char*>(path), file) == 0;
        }
        if (!found)
            return false;
    }
    return true;
}

}

FontRegistry& FontRegistry::shared()
{
    // Lives as long as the process: fonts may be measured from any thread until exit.
    static FontRegistry* registry = new FontRegistry;
    return *registry;
}

namespace {
thread_local FontRegistry* t_current = nullptr;
}

FontRegistry& FontRegistry::current()
{
    return t_current ? *t_current : shared();
}

void FontRegistry::useOwnOnThisThread()
{
    // Lives as long as the thread; the measuring threads last until exit.
    thread_local std::unique_ptr<FontRegistry> own;
    if (!own)
        own.reset(new FontRegistry);
    t_current = own.get();
}

FontRegistry::FontRegistry()
{
    // Every registry reads the same files: what is wrong with them is said once.
    static std::atomic<bool> told = false;
    FcConfig* config = FcConfigCreate();
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kConfiguration), FcTrue)
        && !told.exchange(true))
        kit::log("fonts: cannot load the font configuration");
    FcFontSet* fonts = FcConfigBuildFonts(config) ? FcConfigGetFonts(config, FcSetSystem) : nullptr;
    // Without one of the three fonts' files a package is missing and text will not measure as
    // it should.
    if (!holdsBundledFiles(fonts) && !told.exchange(true))
        kit::log("fonts: Noto Sans CJK, Noto Color Emoji or DejaVu Sans is missing (fonts-noto-cjk, "
                 "fonts-noto-color-emoji, fonts-dejavu-core)");
    m_fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(m_fontMap), config);
    FcConfigDestroy(config);

    m_context = pango_font_map_create_context(m_fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(m_context, options);
    cairo_font_options_destroy(options);
    // One point is one unit of user space; glyphs are placed at fractional positions so that
    // widths add up the same at every scale.
    pango_cairo_context_set_resolution(m_context, 72);
    pango_context_set_round_glyph_positions(m_context, FALSE);
    pango_context_set_language(m_context, pango_language_from_string("zh-cn"));
}

FontRegistry::~FontRegistry()
{
    g_object_unref(m_context);
    g_object_unref(m_fontMap);
}

std::string FontRegistry::textPresentationFamilies(const std::string& family)
{
    // The marker family is no font: the configuration's rule for it asks fontconfig to order
    // the fonts without coloured pictures first.
    return family + ",DejaVu Sans,kit text presentation";
}

PangoFontDescription* FontRegistry::describe(const Font& font)
{
    PangoFontDescription* description = pango_font_description_new();
    std::string families = font.familyName() + ",Noto Color Emoji,DejaVu Sans";
    pango_font_description_set_family(description, families.c_str());
    pango_font_description_set_weight(description, font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // Pango refuses sizes that are not positive; a nonsensical size draws tiny instead.
    double size = std::isfinite(font.pointSize()) ? std::clamp(font.pointSize(), 0.01, 10000.0) : 0.01;
    pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
    return description;
}

}
