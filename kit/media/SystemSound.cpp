/*
 * Records each requested sound number in a function-local list that reset clears; nothing is
 * played.
 */
#include "kit/media/SystemSound.h"

namespace kit {

namespace {

std::vector<std::uint32_t>& sounds()
{
    static std::vector<std::uint32_t> played;
    return played;
}

}

void SystemSound::playSystemSound(std::uint32_t soundId)
{
    sounds().push_back(soundId);
}

const std::vector<std::uint32_t>& SystemSound::played()
{
    return sounds();
}

void SystemSound::reset()
{
    sounds().clear();
}

}
