/*
 * Blinks a text caret with one repeating run-loop timer that flips m_shown and asks the view to
 * redraw only the bar's last drawn rect; draw both records that rect and paints the bar while it
 * is shown.
 */
#include "kit/ui/TextCaret.h"

#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/View.h"

namespace kit {

TextCaret::~TextCaret()
{
    if (m_timer)
        RunLoop::main().cancelTimer(m_timer);
}

void TextCaret::start(const std::shared_ptr<View>& view)
{
    m_view = view;
    restart();
}

void TextCaret::stop()
{
    if (m_timer)
        RunLoop::main().cancelTimer(m_timer);
    m_timer = 0;
    // Only a visible bar needs erasing.
    if (m_shown)
        redraw();
    m_shown = false;
}

void TextCaret::restart()
{
    if (m_view.expired())
        return;
    // Cancelled first so a restart never leaves two timers toggling the same flag.
    if (m_timer)
        RunLoop::main().cancelTimer(m_timer);
    m_shown = true;
    if (auto view = m_view.lock())
        view->setNeedsDisplay();
    // The caret belongs to its view, which cancels the timer as it goes.
    m_timer = RunLoop::main().schedule(
        kBlinkInterval,
        [this] {
            m_shown = !m_shown;
            redraw();
        },
        kBlinkInterval);
}

void TextCaret::redraw() const
{
    auto view = m_view.lock();
    if (!view)
        return;
    if (m_bar.isEmpty())
        view->setNeedsDisplay();
    else
        view->setNeedsDisplayInRect(m_bar);
}

void TextCaret::draw(GraphicsContext& context, const Rect& caret)
{
    // Recorded even while hidden, so the next turn redraws the right place.
    m_bar = { caret.x() - kWidth / 2, caret.y(), kWidth, caret.height() };
    if (!m_shown)
        return;
    context.setFillColor(Color::rgb255(66, 107, 242));
    context.fillRect(m_bar);
}

}
