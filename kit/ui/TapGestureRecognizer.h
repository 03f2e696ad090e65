#pragma once
// A tap: the finger goes down and up again near where it started, as many times as asked.

#include "kit/ui/GestureRecognizer.h"

namespace kit {

class TapGestureRecognizer : public GestureRecognizer {
public:
    [[nodiscard]] static std::shared_ptr<TapGestureRecognizer> create();
    template<typename T, typename F>
    [[nodiscard]] static std::shared_ptr<TapGestureRecognizer> create(const std::shared_ptr<T>& target, F action)
    {
        auto r = create();
        r->addTarget(target, action);
        return r;
    }

    [[nodiscard]] GestureKind kind() const override { return GestureKind::Tap; }
    [[nodiscard]] int numberOfTapsRequired() const { return m_numberOfTapsRequired; }
    void setNumberOfTapsRequired(int n) { m_numberOfTapsRequired = n; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

    // A finger that moves farther than this is not tapping.
    static constexpr double kAllowableMovement = 10;

private:
    friend class SharedFactory;
    TapGestureRecognizer() = default;
    Point m_start;
    int m_numberOfTapsRequired = 1;
};

}
