/*
 * Tracks whether the on-screen keyboard is up, driven by text-input editing notifications. A begin
 * calls move(true) at once. An end posts a run-loop task that hides the keyboard only if no input
 * began editing meanwhile. move posts the will-notification immediately and the did-notification
 * after kAnimationDuration. The counter m_generation makes any scheduled task from before a later
 * move or reset do nothing.
 */
#include "kit/ui/Keyboard.h"

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Screen.h"

namespace kit {

Keyboard& Keyboard::shared()
{
    static Keyboard keyboard;
    return keyboard;
}

Keyboard::Keyboard()
{
    observeTextInputs();
}

void Keyboard::observeTextInputs()
{
    auto& center = NotificationCenter::defaultCenter();
    // Removing first keeps a repeated call from registering the handlers twice.
    center.removeObserver(this);
    center.addObserver(this, kTextInputDidBeginEditingNotification,
        [this](const Notification& note) { inputDidBeginEditing(note.object); });
    center.addObserver(this, kTextInputDidEndEditingNotification,
        [this](const Notification& note) { inputDidEndEditing(note.object); });
}

Rect Keyboard::shownFrame()
{
    Rect screen = Screen::mainScreen().bounds();
    // On a 320×480 screen the shown frame is {0, 264, 320, 216} and the hidden frame is {0, 480,
    // 320, 216}.
    return { 0, screen.height() - kHeight, screen.width(), kHeight };
}

Rect Keyboard::hiddenFrame()
{
    Rect screen = Screen::mainScreen().bounds();
    return { 0, screen.height(), screen.width(), kHeight };
}

Rect Keyboard::frame() const
{
    return m_visible ? shownFrame() : Rect {};
}

void Keyboard::move(bool show)
{
    bool wasVisible = m_visible;
    m_visible = show;
    UserInfo info;
    // The begin frame follows the previous visibility, so rising again while already up posts
    // equal begin and end frames.
    info[kFrameBeginUserInfoKey] = wasVisible ? shownFrame() : hiddenFrame();
    info[kFrameEndUserInfoKey] = show ? shownFrame() : hiddenFrame();
    info[kAnimationDurationUserInfoKey] = kAnimationDuration;
    info[kAnimationCurveUserInfoKey] = AnimationCurve::EaseInOut;
    auto& center = NotificationCenter::defaultCenter();
    center.post(show ? kWillShowNotification : kWillHideNotification, nullptr, info);
    // The did-notification is posted only if no later move or reset has bumped the counter during
    // the duration.
    std::uint64_t generation = ++m_generation;
    RunLoop::main().schedule(kAnimationDuration, [this, show, generation, info] {
        if (m_generation == generation)
            NotificationCenter::defaultCenter().post(show ? kDidShowNotification : kDidHideNotification, nullptr, info);
    });
}

void Keyboard::inputDidBeginEditing(const void* input)
{
    m_editing = input;
    // The phone announces the keyboard again for every input that takes it.
    move(true);
}

void Keyboard::inputDidEndEditing(const void* input)
{
    // A late end from an input that is no longer the editing one is ignored, such as field A
    // ending after field B began.
    if (input != m_editing)
        return;
    m_editing = nullptr;
    std::uint64_t generation = m_generation;
    RunLoop::main().post([this, generation] {
        // If field B begins before this task runs, m_editing is set or the generation has moved,
        // and the hide is skipped.
        if (!m_editing && m_visible && m_generation == generation)
            move(false);
    });
}

void Keyboard::reset()
{
    m_editing = nullptr;
    m_visible = false;
    // Bumping the counter disarms pending did-notifications and hide tasks from before the reset.
    ++m_generation;
    observeTextInputs();
}

Keyboard::Move Keyboard::moveOf(const Notification& notification)
{
    Move move;
    // Missing keys keep Move's defaults.
    if (auto duration = notification.value<double>(kAnimationDurationUserInfoKey))
        move.duration = *duration;
    if (auto frame = notification.value<Rect>(kFrameEndUserInfoKey))
        move.endFrame = *frame;
    if (auto curve = notification.value<AnimationCurve>(kAnimationCurveUserInfoKey))
        move.animationOptions = static_cast<unsigned>(*curve) << 16;
    return move;
}

}
