#include "kit/graphics/FontPreload.h"

#include "kit/graphics/Font.h"
#include "kit/graphics/TextLayout.h"

#include <locale.h>
#include <thread>

namespace kit {

void prepareFontsInBackground()
{
    // Detached: the font registry outlives every thread, and a layout made here holds the
    // registry's lock only as long as any other layout does.
    // The thread reads numbers with a locale of its own, copied here: the window's opening
    // sets the process's locale for a moment meanwhile (SDL does, around the input method).
    locale_t own = duplocale(LC_GLOBAL_LOCALE);
    std::thread([own] {
        if (own)
            uselocale(own);
        for (const Font& font : { Font::systemFont(15), Font::boldSystemFont(15) })
            (void)TextLayout("游戏动态发现我 Aa 0", font, 0).size();
        if (own) {
            uselocale(LC_GLOBAL_LOCALE);
            freelocale(own);
        }
    }).detach();
}

}
