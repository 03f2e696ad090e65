/*
 * Keeps the category, options and mode as plain fields and ties activation to SDL's audio
 * subsystem, so only activating can fail.
 */
#include "kit/media/AudioSession.h"

#include <SDL2/SDL.h>

namespace kit {

AudioSession& AudioSession::sharedInstance()
{
    static AudioSession session;
    return session;
}

Result<void> AudioSession::setCategory(Category category, unsigned options)
{
    m_category = category;
    m_options = options;
    return {};
}

Result<void> AudioSession::setMode(Mode mode)
{
    m_mode = mode;
    return {};
}

Result<void> AudioSession::setActive(bool active)
{
    // An unchanged state returns at once, so SDL starts or stops audio only on a real change.
    if (active == m_active)
        return {};
    if (active) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return fail("audio-session", 1, std::string("cannot start the sound system: ") + SDL_GetError());
    } else {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // Set only after SDL succeeds, so a failed start leaves the session inactive.
    m_active = active;
    return {};
}

void AudioSession::reset()
{
    (void)setActive(false);
    m_category = Category::SoloAmbient;
    m_options = 0;
    m_mode = Mode::Default;
}

}
