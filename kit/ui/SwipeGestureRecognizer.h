#pragma once
// A swipe: a quick stroke of the finger in one of the allowed directions.

#include "kit/ui/GestureRecognizer.h"

namespace kit {

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    enum Direction : unsigned { Right = 1 << 0, Left = 1 << 1, Up = 1 << 2, Down = 1 << 3 };

    [[nodiscard]] static std::shared_ptr<SwipeGestureRecognizer> create();
    template<typename T, typename F>
    [[nodiscard]] static std::shared_ptr<SwipeGestureRecognizer> create(const std::shared_ptr<T>& target, F action)
    {
        auto r = create();
        r->addTarget(target, action);
        return r;
    }

    [[nodiscard]] GestureKind kind() const override { return GestureKind::Swipe; }
    // Right by default, as on the phone.
    [[nodiscard]] unsigned direction() const { return m_direction; }
    void setDirection(unsigned direction) { m_direction = direction; }

    // Where the finger came down, in the window's coordinates.
    [[nodiscard]] Point startLocation() const { return m_start; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

    // How far the finger must go along the direction, and how far it may stray across it.
    static constexpr double kMinimumDistance = 30;
    static constexpr double kMaximumStray = 0.6;

private:
    friend class SharedFactory;
    SwipeGestureRecognizer() = default;
    void evaluate(bool final);
    Point m_start;
    unsigned m_direction = Right;
};

}
