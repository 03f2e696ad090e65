#pragma once
// The toast: a dark rounded label with a short text near the bottom of the first window,
// popping in, staying a second and fading out, about 1.44 s in all. Each toast is its own
// object that keeps itself alive through its animation steps and timer; toasts are not
// queued, a second one lies over the first.

#include <memory>
#include <string>

namespace kit {
class Label;
class SharedFactory;
}

namespace zun {

class TipView : public std::enable_shared_from_this<TipView> {
public:
    [[nodiscard]] static std::shared_ptr<TipView> create();

    [[nodiscard]] const std::shared_ptr<kit::Label>& tipLabel() const { return m_tipLabel; }
    // Shows the text; an empty text shows nothing.
    void showTipWithText(const std::string& text);

    static constexpr double kPopInDuration = 0.07;
    static constexpr double kOvershootDuration = 0.035;
    static constexpr double kSettleDuration = 0.035;
    static constexpr double kStayDuration = 1.0;
    static constexpr double kFadeDuration = 0.3;

private:
    friend class kit::SharedFactory;
    TipView();
    void overshoot();
    void settle();
    void stay();
    void fade();

    std::shared_ptr<kit::Label> m_tipLabel;
};

}
