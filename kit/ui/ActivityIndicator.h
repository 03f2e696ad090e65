#pragma once
// A spinning activity indicator, in place of the phone's: grey, white or large white, and
// hidden while stopped unless told otherwise. While it animates where it can be seen it
// turns a spoke at a time on a timer of the main run loop; stopped, hidden, out of the
// window or scrolled out of its scroll view's visible part it asks for no work at all, and
// it turns again once it is drawn in sight.

#include "kit/foundation/RunLoop.h"
#include "kit/ui/View.h"

namespace kit {

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

class ActivityIndicator : public View {
public:
    [[nodiscard]] static std::shared_ptr<ActivityIndicator> create(
        ActivityIndicatorStyle style = ActivityIndicatorStyle::White, Rect frame = {});

    [[nodiscard]] ActivityIndicatorStyle style() const { return m_style; }
    void setStyle(ActivityIndicatorStyle style);
    [[nodiscard]] const Color& color() const { return m_color; }
    void setColor(Color color);
    void startAnimating();
    void stopAnimating();
    [[nodiscard]] bool isAnimating() const { return m_animating; }
    [[nodiscard]] bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool on);
    void setHidden(bool hidden) override;

    // The spoke drawn brightest now (0 to kSpokes - 1); it moves on every kTurnInterval.
    [[nodiscard]] int phase() const { return m_phase; }
    // Whether the turning timer runs.
    [[nodiscard]] bool isTurning() const { return m_turnTimer != 0; }
    static constexpr int kSpokes = 12;
    static constexpr double kTurnInterval = 1.0 / kSpokes;

    // 37 points for the large style, 20 for the others.
    [[nodiscard]] Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, Rect rect) override;

protected:
    friend class View;
    ActivityIndicator(ActivityIndicatorStyle style, Rect frame);
    void didMoveToWindow() override;

private:
    // Starts the timer when the spinner animates and shows, stops it otherwise.
    void updateTurning();
    void startTurning();
    void stopTurning();
    void turn();

    ActivityIndicatorStyle m_style;
    Color m_color;
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
    int m_phase = 0;
    TimerId m_turnTimer = 0;
};

}
