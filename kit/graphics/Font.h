#pragma once
// Fonts as the phone's font type: a family, a size in points and a weight. The system font is
// the bundled CJK family (Noto Sans CJK SC) with the colour emoji font and DejaVu Sans as
// fallback; fonts are looked up in a private font configuration in which only those font
// files stand for those families, so that text measures the same on every machine with the
// same packages, and in which any other installed font draws what none of them has.

#include <string>
#include <string_view>

namespace kit {

class Font {
public:
    Font() = default;
    Font(std::string family, double pointSize, bool bold = false);

    [[nodiscard]] static Font systemFont(double size);
    [[nodiscard]] static Font boldSystemFont(double size);
    // Any named font maps to the bundled family; a name containing "Bold" is bold.
    [[nodiscard]] static Font fontWithName(std::string_view name, double size);

    [[nodiscard]] const std::string& familyName() const { return m_family; }
    [[nodiscard]] double pointSize() const { return m_pointSize; }
    [[nodiscard]] bool isBold() const { return m_bold; }
    [[nodiscard]] Font withSize(double size) const { return Font(m_family, size, m_bold); }

    // Metrics in points, from the font itself.
    [[nodiscard]] double ascender() const;
    [[nodiscard]] double descender() const; // negative, below the baseline
    [[nodiscard]] double lineHeight() const;

    // A Pango font description string ("Noto Sans CJK SC, Noto Color Emoji Bold 14px").
    [[nodiscard]] std::string pangoDescription() const;

    friend bool operator==(const Font&, const Font&) = default;

private:
    std::string m_family = "Noto Sans CJK SC";
    double m_pointSize = 17;
    bool m_bold = false;
};

}
