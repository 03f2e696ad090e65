#pragma once
// A thin progress bar: a track with the done part filled from the left.

#include "kit/ui/View.h"

namespace kit {

class ProgressBar : public View {
public:
    [[nodiscard]] static std::shared_ptr<ProgressBar> create(Rect frame = {});

    // 0 to 1, clamped.
    [[nodiscard]] float progress() const { return m_progress; }
    void setProgress(float progress, bool animated = false);
    [[nodiscard]] const Color& progressTintColor() const { return m_progressTintColor; }
    void setProgressTintColor(Color color);
    [[nodiscard]] const Color& trackTintColor() const { return m_trackTintColor; }
    void setTrackTintColor(Color color);

    // The filled part in the bounds.
    [[nodiscard]] Rect progressRect() const;
    void drawRect(GraphicsContext& context, Rect rect) override;

protected:
    friend class View;
    explicit ProgressBar(Rect frame);

private:
    float m_progress = 0;
    Color m_progressTintColor = Color::rgb(0, 122 / 255.0, 1);
    Color m_trackTintColor = Color::rgb255(183, 183, 183);
};

}
