#pragma once
// A spinning activity indicator, in place of the phone's: grey, white or large white, and
// hidden while stopped unless told otherwise.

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

    // 37 points for the large style, 20 for the others.
    [[nodiscard]] Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, Rect rect) override;

protected:
    friend class View;
    ActivityIndicator(ActivityIndicatorStyle style, Rect frame);

private:
    ActivityIndicatorStyle m_style;
    Color m_color;
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
};

}
