#pragma once
// The kit's private text machinery (included only by kit/graphics sources): one Pango context
// over a font configuration of its own that names the bundled CJK family, the colour emoji
// font and DejaVu Sans first, each only from its own files, with hinting off and unhinted
// metrics, so that text measures the same on every machine with the same font packages
// whatever fonts the user has installed; only a character that none of the three has is drawn
// with another installed font. Pango is not thread-safe, so every use happens under mutex().
// The threads that measure many texts at once each have a registry of their own, made the same
// way, so that they measure as the shared one does without waiting for it.

#include <mutex>
#include <pango/pangocairo.h>
#include <string>

namespace kit {

class Font;

class FontRegistry {
public:
    static FontRegistry& shared();
    // The registry text laid out on this thread uses: the shared one, or on a measuring
    // thread that thread's own.
    static FontRegistry& current();
    // Gives the calling thread a registry of its own for the rest of its life.
    static void useOwnOnThisThread();

    ~FontRegistry();
    FontRegistry(const FontRegistry&) = delete;
    FontRegistry& operator=(const FontRegistry&) = delete;

    [[nodiscard]] std::mutex& mutex() { return m_mutex; }
    // Call with mutex() held.
    [[nodiscard]] PangoContext* context() const { return m_context; }
    // A new description of the font (absolute size in points); the caller frees it.
    [[nodiscard]] static PangoFontDescription* describe(const Font& font);
    // The families for a character followed by the text variation selector (U+FE0E), which
    // asks for its plain glyph: the family's own font and DejaVu Sans first, then any font of
    // outlines that has it, the colour emoji font only when none has.
    [[nodiscard]] static std::string textPresentationFamilies(const std::string& family);

private:
    FontRegistry();

    std::mutex m_mutex;
    PangoFontMap* m_fontMap = nullptr;
    PangoContext* m_context = nullptr;
};

}
