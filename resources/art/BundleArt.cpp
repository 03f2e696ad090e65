// Draws the pictures of the app bundle from their table (pictures.tsv): every row becomes
// <name>@2x.png (twice its size in points, as the app loads bundle pictures in their @2x
// form) or <name>.jpg, so that the repository holds the look of each picture as one line
// of text instead of binary art. The build runs it; it writes into the folder it is given.
//
//     BundleArt pictures.tsv build/test/resources

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <jpeglib.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every picture is drawn at twice its point size: draw multiplies the surface size by this and
// scales the cairo context by it, so a 30×20 point row becomes a 60×40 pixel image, matching the
// @2x file name.
constexpr double kScale = 2;

// Colour components in cairo's 0–1 range. The default of all zeros is fully transparent, which is
// what the colour "clear" yields.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

// One parsed table row: its size in points, "png" or "jpg", the shape name that drawShape looks
// up, two colours, and a glyph that is empty when the row has none.
struct Picture {
    std::string name;
    double width = 0;
    double height = 0;
    std::string format;
    std::string shape;
    Rgba fill;
    Rgba ink;
    std::string glyph;
};

std::optional<Rgba> parseColor(const std::string& text)
{
    if (text == "clear")
        return Rgba {};
    if (text.size() != 7 && text.size() != 9)
        return std::nullopt;
    if (text[0] != '#')
        return std::nullopt;
    auto component = [&](std::size_t at) { return std::stoi(text.substr(at, 2), nullptr, 16) / 255.0; };
    // std::stoi throws when a pair cannot be read as hex. That is caught here and turned into a
    // rejected colour instead of ending the program.
    try {
        return Rgba { component(1), component(3), component(5), text.size() == 9 ? component(7) : 1.0 };
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// One row of the table; none (with a message) for a malformed row.
std::optional<Picture> parseRow(const std::string& line, int lineNumber)
{
    std::istringstream in(line);
    Picture picture;
    std::string fill, ink;
    // The fields are split on any whitespace, not only tabs. All seven must be present, and width
    // and height must parse as numbers, or the row is refused.
    if (!(in >> picture.name >> picture.width >> picture.height >> picture.format >> picture.shape >> fill >> ink)) {
        std::cerr << "pictures.tsv:" << lineNumber << ": expected 8 columns\n";
        return std::nullopt;
    }
    // The rest of the line, with leading whitespace skipped, is the glyph, so it may hold inner
    // spaces. Trailing whitespace is trimmed, and a lone "-" means no glyph.
    std::getline(in >> std::ws, picture.glyph);
    while (!picture.glyph.empty() && std::isspace(static_cast<unsigned char>(picture.glyph.back())))
        picture.glyph.pop_back();
    if (picture.glyph == "-")
        picture.glyph.clear();
    auto fillColor = parseColor(fill);
    auto inkColor = parseColor(ink);
    // Sizes at or below zero are refused here, as is any format other than the two that draw knows
    // how to write.
    if (!fillColor || !inkColor || picture.width <= 0 || picture.height <= 0
        || (picture.format != "png" && picture.format != "jpg")) {
        std::cerr << "pictures.tsv:" << lineNumber << ": bad size, format or colour\n";
        return std::nullopt;
    }
    picture.fill = *fillColor;
    picture.ink = *inkColor;
    return picture;
}

void setColor(cairo_t* cr, const Rgba& c)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// Traces a closed sub-path clockwise, starting from the top-right corner arc. The radius is
// clamped to half the shorter side so the arcs never cross: a 40×10 box asked for radius 8 gets 5,
// which makes its ends semicircles. It only builds the path; the caller fills or strokes it.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius)
{
    radius = std::min({ radius, w / 2, h / 2 });
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Ten points alternate between the outer radius and an inner one at 45% of it. They are 36 degrees
// apart, starting straight up at -90°, which gives a five-pointed star.
void star(cairo_t* cr, double cx, double cy, double outer)
{
    double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        double radius = i % 2 == 0 ? outer : inner;
        double angle = -M_PI / 2 + i * M_PI / 5;
        double x = cx + radius * std::cos(angle);
        double y = cy + radius * std::sin(angle);
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

// A speech bubble with its tail on the left or right side, near the top.
void bubble(cairo_t* cr, double w, double h, bool tailRight)
{
    // The tail is 6 points wide and the body takes the rest of the width. The half-point offsets
    // keep the 1-point outline that drawShape strokes inside the picture. The tail always spans y
    // 10 to 18 with its tip at 14, whatever the height.
    double tail = 6;
    double x = tailRight ? 0.5 : tail + 0.5;
    double bodyWidth = w - tail - 1;
    roundedRect(cr, x, 0.5, bodyWidth, h - 1, 6);
    double edge = tailRight ? x + bodyWidth : x;
    double tip = tailRight ? w - 0.5 : 0.5;
    cairo_move_to(cr, edge, 10);
    cairo_line_to(cr, tip, 14);
    cairo_line_to(cr, edge, 18);
    cairo_close_path(cr);
}

// Coordinates are in points, because draw has already scaled the context. The line width is a
// fourteenth of the shorter side, and at least 1: a 28-point side gives 2, a 10-point side gives
// 1. A shape name not matched below draws nothing, leaving the png transparent or the jpg white.
void drawShape(cairo_t* cr, const Picture& p)
{
    double w = p.width, h = p.height;
    double side = std::min(w, h);
    double cx = w / 2, cy = h / 2;
    double line = std::max(1.0, side / 14);
    cairo_set_line_width(cr, line);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const std::string& s = p.shape;

    // "tab" paints like "rect". It differs only in drawGlyph, which keeps a tab's glyph above the
    // title area.
    if (s == "rect" || s == "tab") {
        setColor(cr, p.fill);
        cairo_paint(cr);
    } else if (s == "roundrect") {
        setColor(cr, p.fill);
        roundedRect(cr, 0, 0, w, h, side / 5);
        cairo_fill(cr);
    } else if (s == "circle") {
        setColor(cr, p.fill);
        cairo_arc(cr, cx, cy, side / 2, 0, 2 * M_PI);
        cairo_fill(cr);
    } else if (s == "ring") {
        setColor(cr, p.fill);
        // The circle is shrunk by one line width, so the 1.5-line stroke centred on it reaches
        // only 0.75 line outward and stays inside the picture.
        cairo_arc(cr, cx, cy, side / 2 - line, 0, 2 * M_PI);
        cairo_fill_preserve(cr);
        setColor(cr, p.ink);
        cairo_set_line_width(cr, line * 1.5);
        cairo_stroke(cr);
    } else if (s == "outline") {
        // The path is inset by half a line so the stroke centred on it lands fully inside the
        // bounds. The corner radius is a fifth of the side, capped at 8 points.
        roundedRect(cr, line / 2, line / 2, w - line, h - line, std::min(side / 5, 8.0));
        setColor(cr, p.fill);
        cairo_fill_preserve(cr);
        setColor(cr, p.ink);
        cairo_stroke(cr);
    } else if (s == "star") {
        setColor(cr, p.fill);
        cairo_paint(cr);
        star(cr, cx, cy + side * 0.05, side * 0.48);
        setColor(cr, p.ink);
        cairo_fill(cr);
    } else if (s == "play") {
        setColor(cr, p.fill);
        cairo_arc(cr, cx, cy, side / 2, 0, 2 * M_PI);
        cairo_fill(cr);
        setColor(cr, p.ink);
        cairo_move_to(cr, cx - side * 0.18, cy - side * 0.25);
        cairo_line_to(cr, cx + side * 0.27, cy);
        cairo_line_to(cr, cx - side * 0.18, cy + side * 0.25);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else if (s == "pause") {
        setColor(cr, p.ink);
        cairo_rectangle(cr, cx - side * 0.22, cy - side * 0.25, side * 0.14, side * 0.5);
        cairo_rectangle(cr, cx + side * 0.08, cy - side * 0.25, side * 0.14, side * 0.5);
        cairo_fill(cr);
    } else if (s == "fullscreen") {
        // Each of the four corners sits 25% of the side out from the centre. Each gets two 12%
        // arms running back toward the centre, making outward-facing brackets. All four are
        // gathered into one path and stroked once.
        setColor(cr, p.ink);
        double a = side * 0.25, b = side * 0.12;
        for (int sx : { -1, 1 })
            for (int sy : { -1, 1 }) {
                double x = cx + sx * a, y = cy + sy * a;
                cairo_move_to(cr, x - sx * b, y);
                cairo_line_to(cr, x, y);
                cairo_line_to(cr, x, y - sy * b);
            }
        cairo_stroke(cr);
    } else if (s == "back" || s == "chevron") {
        setColor(cr, p.ink);
        // With dir 1 the apex is left of centre, so "back" points left. "chevron" points right,
        // and is taller and drawn with a thinner line.
        double a = s == "back" ? side * 0.18 : side * 0.3;
        double dir = s == "back" ? 1 : -1;
        cairo_set_line_width(cr, s == "back" ? line * 1.6 : line * 1.2);
        cairo_move_to(cr, cx + dir * a / 2, cy - a);
        cairo_line_to(cr, cx - dir * a / 2, cy);
        cairo_line_to(cr, cx + dir * a / 2, cy + a);
        cairo_stroke(cr);
    } else if (s == "cross" || s == "plus") {
        setColor(cr, p.fill);
        cairo_paint(cr);
        setColor(cr, p.ink);
        cairo_set_line_width(cr, line * 1.5);
        double a = side * 0.25;
        if (s == "cross") {
            cairo_move_to(cr, cx - a, cy - a);
            cairo_line_to(cr, cx + a, cy + a);
            cairo_move_to(cr, cx + a, cy - a);
            cairo_line_to(cr, cx - a, cy + a);
        } else {
            cairo_move_to(cr, cx - a, cy);
            cairo_line_to(cr, cx + a, cy);
            cairo_move_to(cr, cx, cy - a);
            cairo_line_to(cr, cx, cy + a);
        }
        cairo_stroke(cr);
    } else if (s == "check") {
        setColor(cr, p.fill);
        cairo_paint(cr);
        setColor(cr, p.ink);
        cairo_set_line_width(cr, line * 1.8);
        cairo_move_to(cr, cx - side * 0.22, cy);
        cairo_line_to(cr, cx - side * 0.05, cy + side * 0.17);
        cairo_line_to(cr, cx + side * 0.25, cy - side * 0.18);
        cairo_stroke(cr);
    } else if (s == "bubbleleft" || s == "bubbleright") {
        bubble(cr, w, h, s == "bubbleright");
        setColor(cr, p.fill);
        cairo_fill_preserve(cr);
        setColor(cr, p.ink);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    } else if (s == "vgradient") {
        // The gradient runs from fill at the top to ink at the bottom, in point coordinates, so it
        // spans the full height at any scale. cairo holds its own reference once the pattern is
        // the source, so it can be released right after painting.
        cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, h);
        cairo_pattern_add_color_stop_rgba(gradient, 0, p.fill.r, p.fill.g, p.fill.b, p.fill.a);
        cairo_pattern_add_color_stop_rgba(gradient, 1, p.ink.r, p.ink.g, p.ink.b, p.ink.a);
        cairo_set_source(cr, gradient);
        cairo_paint(cr);
        cairo_pattern_destroy(gradient);
    } else if (s == "stripe") {
        // The left half is ink and the right half is fill.
        setColor(cr, p.fill);
        cairo_paint(cr);
        setColor(cr, p.ink);
        cairo_rectangle(cr, 0, 0, w / 2, h);
        cairo_fill(cr);
    }
    // "none" draws only the glyph.
}

// The share of a tab picture's height above its title: the title's line (system font 10)
// starts about 32 of the bar's 49 points down.
constexpr double kTabGlyphShare = 0.62;

// Nothing is drawn for an empty glyph. The glyph is horizontally centred on its logical width and
// vertically centred on its ink extents, so the visible strokes sit in the middle rather than the
// line box.
void drawGlyph(cairo_t* cr, const Picture& p)
{
    if (p.glyph.empty())
        return;
    // The ink of shapes that fill with it would hide the glyph; a glyph on them is white.
    Rgba ink = p.ink;
    if (p.shape == "vgradient")
        ink = { 1, 1, 1, 0.85 };
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_text(layout, p.glyph.c_str(), -1);
    // A tab button's title is drawn over the lower part of its picture (the shell moves it
    // 15 points down), so a tab's glyph keeps to the part above it.
    double boxHeight = p.shape == "tab" ? p.height * kTabGlyphShare : p.height;
    // The first size is the smaller of 55% of the box height and 75% of the width. Each try whose
    // text is wider than 85% of the width shrinks the size by 15%. A size below 4 is accepted as
    // it is. If all 12 tries stay too wide, no glyph is drawn. Example: a 49-point tab has a box
    // of 30.38 points, so on a 40-point width it starts at about 16.7.
    double size = std::min(boxHeight * 0.55, p.width * 0.75);
    for (int attempt = 0; attempt < 12; ++attempt) {
        std::string description = "Noto Sans CJK SC Bold " + std::to_string(size) + "px";
        PangoFontDescription* font = pango_font_description_from_string(description.c_str());
        // The absolute size set here replaces the size named in the description string.
        pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        int pw = 0, ph = 0;
        pango_layout_get_pixel_size(layout, &pw, &ph);
        if (pw <= p.width * 0.85 || size < 4) {
            PangoRectangle ink_rect, logical;
            pango_layout_get_pixel_extents(layout, &ink_rect, &logical);
            double x = (p.width - logical.width) / 2;
            double y = (boxHeight - ink_rect.height) / 2 - ink_rect.y;
            setColor(cr, ink);
            cairo_move_to(cr, x, y);
            pango_cairo_show_layout(cr, layout);
            break;
        }
        size *= 0.85;
    }
    g_object_unref(layout);
}

// Returns false when the file cannot be opened or closed; otherwise libjpeg's standard error
// manager handles errors. Cairo's drawing is flushed first so the pixel data is complete. Each row
// is read through the stride, which may exceed width × 4.
bool writeJpeg(cairo_surface_t* surface, const std::filesystem::path& path)
{
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);

    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    while (info.next_scanline < info.image_height) {
        auto* pixels = reinterpret_cast<const uint32_t*>(data + static_cast<std::size_t>(info.next_scanline) * stride);
        for (int x = 0; x < width; ++x) {
            // An RGB24 pixel is a native 32-bit word with red in bits 16–23, green in 8–15 and
            // blue in 0–7. Shifting the word, rather than reading bytes, gives the right channels
            // on either byte order.
            uint32_t px = pixels[x];
            row[x * 3] = static_cast<unsigned char>((px >> 16) & 0xFF);
            row[x * 3 + 1] = static_cast<unsigned char>((px >> 8) & 0xFF);
            row[x * 3 + 2] = static_cast<unsigned char>(px & 0xFF);
        }
        JSAMPROW rows[1] = { row.data() };
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

bool draw(const Picture& p, const std::filesystem::path& folder)
{
    int pw = static_cast<int>(std::lround(p.width * kScale));
    int ph = static_cast<int>(std::lround(p.height * kScale));
    bool jpeg = p.format == "jpg";
    // A jpg has no alpha, so it uses an RGB24 surface painted white first. Anything a shape leaves
    // transparent therefore comes out white.
    cairo_surface_t* surface = cairo_image_surface_create(jpeg ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(surface);
    if (jpeg) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    cairo_scale(cr, kScale, kScale);
    drawShape(cr, p);
    // Clears any path left by drawShape before the glyph is drawn.
    cairo_new_path(cr);
    drawGlyph(cr, p);
    cairo_destroy(cr);

    // Write beside the final name and rename, so that a test reading the folder while the
    // build runs never sees half a picture.
    std::filesystem::path target = folder / (jpeg ? p.name + ".jpg" : p.name + "@2x.png");
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    // The temporary file is renamed over the target only when writing succeeded, so an existing
    // picture is replaced in one step.
    bool ok = jpeg ? writeJpeg(surface, temporary)
                   : cairo_surface_write_to_png(surface, temporary.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    std::error_code ec;
    if (ok)
        std::filesystem::rename(temporary, target, ec);
    if (!ok || ec) {
        std::cerr << "BundleArt: cannot write " << target << "\n";
        return false;
    }
    return true;
}

}

// Exit code 2 means wrong usage, 1 means an unreadable table or any refused row or failed picture,
// and 0 means everything was drawn. A bad row does not stop the rows after it.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: BundleArt pictures.tsv output-folder\n";
        return 2;
    }
    std::ifstream table(argv[1]);
    if (!table) {
        std::cerr << "BundleArt: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::filesystem::path folder = argv[2];
    std::error_code ec;
    // An error here is not checked. A folder that cannot be made shows up later as pictures that
    // cannot be written.
    std::filesystem::create_directories(folder, ec);

    std::string line;
    int lineNumber = 0;
    int drawn = 0;
    bool ok = true;
    while (std::getline(table, line)) {
        ++lineNumber;
        // Blank lines and lines whose first non-blank character is '#' are skipped. They still
        // count toward lineNumber, so messages point at the real line in the file.
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        auto picture = parseRow(line, lineNumber);
        if (!picture) {
            ok = false;
            continue;
        }
        if (draw(*picture, folder))
            ++drawn;
        else
            ok = false;
    }
    std::cout << "BundleArt: drew " << drawn << " pictures into " << folder.string() << "\n";
    return ok ? 0 : 1;
}
