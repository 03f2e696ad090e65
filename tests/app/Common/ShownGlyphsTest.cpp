// Every text the program itself brings along draws with glyphs of the fonts it ships with:
// the texts written in its sources (titles, labels, toasts, alerts, the tables of error
// messages), the regions of the bundled area list and the emoji of the expression panel.
// A character that no font has is drawn as a box with its code in it. So is checked the
// replacement character that the program puts in for bytes that are not UTF-8.

#include "kit/foundation/Text.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/EmojiList.h"
#include "support/Fixture.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Found {
    std::string where;
    std::string text;
};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The characters of a string literal's body, its escapes of characters resolved.
std::string unescape(std::string_view body)
{
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        char c = body[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

// The string literals of a C++ source, comments and character literals left out.
std::vector<std::string> stringLiterals(const std::string& source)
{
    std::vector<std::string> literals;
    size_t i = 0;
    while (i < source.size()) {
        if (source.compare(i, 2, "//") == 0) {
            i = source.find('\n', i);
        } else if (source.compare(i, 2, "/*") == 0) {
            i = source.find("*/", i);
            i = i == std::string::npos ? i : i + 2;
        } else if (source[i] == 'R' && i + 1 < source.size() && source[i + 1] == '"'
            && (i == 0 || !(std::isalnum(static_cast<unsigned char>(source[i - 1])) || source[i - 1] == '_')
                || source[i - 1] == '8')) {
            size_t open = source.find('(', i);
            std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
            size_t end = source.find(close, open);
            literals.push_back(source.substr(open + 1, end - open - 1));
            i = end == std::string::npos ? end : end + close.size();
        } else if (source[i] == '"' || source[i] == '\'') {
            char quote = source[i];
            size_t end = i + 1;
            while (end < source.size() && source[end] != quote)
                end += source[end] == '\\' ? 2 : 1;
            // Literals of escaped bytes or code points are data, not texts.
            std::string_view body = std::string_view(source).substr(i + 1, end - i - 1);
            static const std::regex codes(R"(\\([xuU0-7]))");
            if (quote == '"' && !std::regex_search(body.begin(), body.end(), codes))
                literals.push_back(unescape(body));
            i = end + 1;
        } else {
            ++i;
        }
        if (i == std::string::npos)
            break;
    }
    return literals;
}

bool hasNonAscii(const std::string& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// The texts of the program's sources that hold more than ASCII (every font has that).
std::vector<Found> sourceTexts()
{
    std::vector<Found> found;
    const fs::path root = ZUN_SOURCE_DIR;
    for (const char* side : { "app", "kit", "resources" }) {
        for (const auto& entry : fs::recursive_directory_iterator(root / side)) {
            auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
                continue;
            for (std::string& text : stringLiterals(readFile(entry.path())))
                if (hasNonAscii(text))
                    found.push_back({ fs::relative(entry.path(), root).string(), std::move(text) });
        }
    }
    return found;
}

// The keys and strings of a bundled property list.
std::vector<Found> propertyListTexts(const char* name)
{
    std::vector<Found> found;
    const std::string list = readFile(fs::path(ZUN_SOURCE_DIR) / "resources" / name);
    static const std::regex value("<(key|string)>([^<]*)</(key|string)>");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), value); it != std::sregex_iterator(); ++it)
        found.push_back({ name, (*it)[2].str() });
    return found;
}

class ShownGlyphsTest : public zun::test::Fixture { };

TEST_F(ShownGlyphsTest, EveryTextOfTheProgramHasItsGlyphs)
{
    std::vector<Found> texts = sourceTexts();
    // The sources are read: the toast of a failed login is among their texts.
    ASSERT_TRUE(std::ranges::any_of(texts, [](const Found& found) { return found.text == "登录失败"; }));
    for (const char* list : { "area.plist", "Info.plist", "channel.plist" })
        for (Found& found : propertyListTexts(list))
            texts.push_back(std::move(found));
    for (const std::string& emoji : kit::EmojiList::all())
        texts.push_back({ "the expression panel", emoji });
    ASSERT_GT(texts.size(), 500u);

    for (const kit::Font& font : { kit::Font::systemFont(14), kit::Font::boldSystemFont(17) }) {
        for (const Found& found : texts) {
            kit::TextLayout layout(found.text, font, 0);
            EXPECT_EQ(layout.unknownGlyphCount(), 0) << found.where << ": \"" << found.text << "\"";
        }
    }
}

// Bytes that are not UTF-8 (a peer's message, a damaged file) arrive as U+FFFD, put in by the
// text repair or by the layout itself; the character draws as a glyph, not as a box.
TEST_F(ShownGlyphsTest, TheReplacementCharacterForBytesThatAreNotUtf8HasItsGlyph)
{
    const std::string broken = "坏\xff字节\xc3(";
    const std::string repaired = kit::repairedUtf8(broken);
    ASSERT_NE(repaired.find("\xEF\xBF\xBD"), std::string::npos);
    for (const kit::Font& font : { kit::Font::systemFont(14), kit::Font::boldSystemFont(17) }) {
        for (const std::string& text : { std::string("\xEF\xBF\xBD"), repaired, broken }) {
            kit::TextLayout layout(text, font, 0);
            EXPECT_EQ(layout.unknownGlyphCount(), 0) << (font.isBold() ? "bold: " : "regular: ") << repaired;
        }
    }
}

}
