#pragma once
// The progress indicator shown over the whole key window: spinning with a status text,
// a success or an error state that hides itself after a display time, and a notification
// once it has finished disappearing. While it spins the key window takes no touches; the
// success and error states and dismiss give them back.

#include "kit/ui/View.h"

#include <string>

namespace kit {

class ActivityIndicator;
class Label;

enum class ProgressHUDState { Hidden, Spinning, Success, Error };

class ProgressHUD : public View {
public:
    static void show();
    static void showWithStatus(const std::string& status);
    // Like showWithStatus, with the whole percent of the progress (0 to 1) in place of the
    // spinner, for work whose progress is known.
    static void showProgress(float progress, const std::string& status);
    static void showSuccessWithStatus(const std::string& status);
    static void showErrorWithStatus(const std::string& status);
    // Hides the indicator (after a short fade); nothing when it is not shown.
    static void dismiss();

    [[nodiscard]] static bool isVisible();
    [[nodiscard]] static ProgressHUDState state();
    [[nodiscard]] static std::string status();
    [[nodiscard]] static std::shared_ptr<ProgressHUD> sharedView();
    // Back to no indicator at all (between tests in one process): the shown one leaves its
    // window, gives the window its touches back and takes its state and text with it.
    static void reset();

    // Posted with no object once the indicator has disappeared.
    static constexpr const char* kDidDisappearNotification = "ProgressHUDDidDisappearNotification";
    static constexpr double kFadeDuration = 0.15;
    static constexpr double kResultDisplayDuration = 1.5;

    void layoutSubviews() override;

protected:
    friend class View;
    explicit ProgressHUD(Rect frame);
    void didCreate() override;

private:
    class ResultMark;
    void present(ProgressHUDState state, const std::string& status);
    void hide();
    void block(bool on);

    std::shared_ptr<View> m_panel;
    std::shared_ptr<Label> m_label;
    // The percent of a known progress.
    std::shared_ptr<Label> m_mark;
    std::shared_ptr<ResultMark> m_resultMark;
    std::shared_ptr<ActivityIndicator> m_spinner;
    std::weak_ptr<View> m_blockedWindow;
    ProgressHUDState m_state = ProgressHUDState::Hidden;
    unsigned m_generation = 0;
    std::uint64_t m_hideTimer = 0;
};

}
