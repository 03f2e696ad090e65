#pragma once
// The on-screen keyboard, in place of the phone's keyboard notifications: when a text
// input begins editing the keyboard is said to rise over the bottom kHeight points of the
// screen, and when the last one ends it goes down. Each move posts its will and did
// notifications with the keyboard's begin and end frames (screen coordinates), its
// duration and its curve. Text inputs tell it through the two editing notifications
// below (object: the input), or by calling inputDidBeginEditing / inputDidEndEditing.

#include "kit/graphics/Geometry.h"

#include <cstdint>
#include <optional>

namespace kit {

struct Notification;

class Keyboard {
public:
    [[nodiscard]] static Keyboard& shared();

    [[nodiscard]] bool isVisible() const { return m_visible; }
    // The part of the screen the keyboard covers; empty while it is down.
    [[nodiscard]] Rect frame() const;
    // Where the keyboard stands when up and when down.
    [[nodiscard]] static Rect shownFrame();
    [[nodiscard]] static Rect hiddenFrame();

    // A text input became first responder: the keyboard rises (again) for it.
    void inputDidBeginEditing(const void* input);
    // A text input resigned: the keyboard goes down unless another input begins editing
    // before the posted tasks of the run loop have run, as when focus moves between fields.
    void inputDidEndEditing(const void* input);

    // Starts listening to the editing notifications; the first shared() does it, and
    // tests call it again after the notification centre was reset.
    void observeTextInputs();
    void reset();

    static constexpr const char* kWillShowNotification = "KeyboardWillShowNotification";
    static constexpr const char* kDidShowNotification = "KeyboardDidShowNotification";
    static constexpr const char* kWillHideNotification = "KeyboardWillHideNotification";
    static constexpr const char* kDidHideNotification = "KeyboardDidHideNotification";
    // User-info keys: frames are Rect, the duration a double, the curve an AnimationCurve.
    static constexpr const char* kFrameBeginUserInfoKey = "KeyboardFrameBeginUserInfoKey";
    static constexpr const char* kFrameEndUserInfoKey = "KeyboardFrameEndUserInfoKey";
    static constexpr const char* kAnimationDurationUserInfoKey = "KeyboardAnimationDurationUserInfoKey";
    static constexpr const char* kAnimationCurveUserInfoKey = "KeyboardAnimationCurveUserInfoKey";

    // Posted by text inputs (text fields, growing text views) with themselves as object.
    static constexpr const char* kTextInputDidBeginEditingNotification = "TextInputDidBeginEditingNotification";
    static constexpr const char* kTextInputDidEndEditingNotification = "TextInputDidEndEditingNotification";

    static constexpr double kHeight = 216;
    static constexpr double kAnimationDuration = 0.25;

    // What a will-show or will-hide notification says of the move, for a screen that moves
    // its views along: the duration (kAnimationDuration when missing), the keyboard's end
    // frame, and the curve as Animation's options take it.
    struct Move {
        double duration = kAnimationDuration;
        std::optional<Rect> endFrame;
        unsigned animationOptions = 0;
    };
    [[nodiscard]] static Move moveOf(const Notification& notification);

private:
    Keyboard();
    void move(bool show);

    const void* m_editing = nullptr;
    bool m_visible = false;
    std::uint64_t m_generation = 0;
};

}
