#pragma once
// The blinking insertion point of a text input: shown for half a second and hidden for half a
// second while the input is the first responder, shown steadily again for a moment after each
// edit or move. It asks its view for a redraw only when it turns on or off, and only of the
// place where it was last drawn, so that a screen with a field being edited costs two small
// frames a second (nothing else on the screen is drawn again) and an idle screen none.

#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Geometry.h"

#include <memory>

namespace kit {

class GraphicsContext;
class View;

class TextCaret {
public:
    TextCaret() = default;
    ~TextCaret();
    TextCaret(const TextCaret&) = delete;
    TextCaret& operator=(const TextCaret&) = delete;

    // Starts blinking, shown first; the view is redrawn at each turn.
    void start(const std::shared_ptr<View>& view);
    // Hidden, and no more turns.
    void stop();
    // Shown at once and the blinking begins anew (after typing or moving the caret).
    void restart();
    [[nodiscard]] bool isBlinking() const { return m_timer != 0; }
    [[nodiscard]] bool isShown() const { return m_shown; }

    // Draws the caret at a line's height, as a bar of kWidth points at caret.x(); its view
    // calls this whenever it draws itself, also while the caret is hidden, so that the
    // caret knows where it stands.
    void draw(GraphicsContext& context, const Rect& caret);

    static constexpr double kBlinkInterval = 0.5;
    static constexpr double kWidth = 2;

private:
    // Asks the view to redraw where the caret was last drawn, or all of it before that.
    void redraw() const;

    std::weak_ptr<View> m_view;
    TimerId m_timer = 0;
    bool m_shown = false;
    // Where the bar is drawn, in the view's coordinates; empty until it was drawn once.
    Rect m_bar;
};

}
