#pragma once
// The shared audio session, in place of the phone's: a category, a mode and activation.
// Activating it starts SDL's audio subsystem (the driver SDL chooses, or $SDL_AUDIODRIVER);
// a failure there is the session's error. Main thread only.

#include "kit/foundation/Error.h"

#include <string>

namespace kit {

class AudioSession {
public:
    enum class Category { SoloAmbient, Playback, PlayAndRecord };
    enum class Mode { Default, VideoRecording };
    // The option that ducks other audio while the session is active.
    static constexpr unsigned kOptionDuckOthers = 2;

    [[nodiscard]] static AudioSession& sharedInstance();

    // The phone offers setting a category together with options from one system version
    // on; the recorder asks, and so does this session.
    [[nodiscard]] bool supportsCategoryOptions() const { return true; }
    Result<void> setCategory(Category category, unsigned options = 0);
    Result<void> setMode(Mode mode);
    Result<void> setActive(bool active);

    [[nodiscard]] Category category() const { return m_category; }
    [[nodiscard]] unsigned categoryOptions() const { return m_options; }
    [[nodiscard]] Mode mode() const { return m_mode; }
    [[nodiscard]] bool isActive() const { return m_active; }

    // Back to an inactive session of the default category and mode (between tests in one
    // process), so that the next activation starts the sound system anew with the driver
    // the environment names then.
    void reset();

private:
    AudioSession() = default;
    Category m_category = Category::SoloAmbient;
    unsigned m_options = 0;
    Mode m_mode = Mode::Default;
    bool m_active = false;
};

}
