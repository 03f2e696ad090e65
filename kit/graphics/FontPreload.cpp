#include "kit/graphics/FontPreload.h"

#include "kit/graphics/Font.h"
#include "kit/graphics/TextLayout.h"

#include <thread>

namespace kit {

void prepareFontsInBackground()
{
    // Detached: the font registry outlives every thread, and a layout made here holds the
    // registry's lock only as long as any other layout does.
    std::thread([] {
        for (const Font& font : { Font::systemFont(15), Font::boldSystemFont(15) })
            (void)TextLayout("游戏动态发现我 Aa 0", font, 0).size();
    }).detach();
}

}
