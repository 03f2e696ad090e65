#pragma once
// What the tests of the game views share: a bare screen in a window to put the views on
// (so that touches go through hit-testing and a picture can be rendered), one-colour PNG
// answers from the stand-in, and games made through the answer mapping.

#include "Common/RemoteImage.h"
#include "Common/RemoteImageMemoryCache.h"
#include "Model/Base/BaseObject.h"
#include "Model/Game/GameItem.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ViewController.h"
#include "support/ScreenFixture.h"

#include <nlohmann/json.hpp>

namespace zun::test {

class GameViewFixture : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        RemoteImage::sharedImageCache()->reset();
        root = kit::ViewController::create();
        showRoot(root);
    }

    // Puts the view on the shown screen.
    template<typename V> std::shared_ptr<V> host(std::shared_ptr<V> view)
    {
        root->view()->addSubview(view);
        return view;
    }

    // A PNG answer of one colour, 4 x 4 pixels.
    static StandInAnswer picture(const kit::Color& colour)
    {
        auto png = kit::Image::withColor(colour, { 4, 4 }, 1)->pngData();
        return StandInAnswer::text(std::string(png->begin(), png->end()), "image/png");
    }

    // A game as the server sends it; its picture address is completed with the stand-in's.
    static std::shared_ptr<GameItem> game(const nlohmann::json& dictionary)
    {
        return BaseObject::withDictionary<GameItem>(dictionary);
    }

    // Whether two pictures have the same pixels.
    static bool samePixels(const std::shared_ptr<kit::Image>& a, const std::shared_ptr<kit::Image>& b)
    {
        if (!a || !b)
            return a == b;
        auto left = a->pngData();
        auto right = b->pngData();
        return left && right && *left == *right;
    }

    static std::shared_ptr<kit::Image> placeholder() { return kit::Image::named("default_game"); }

    std::shared_ptr<kit::ViewController> root;
};

}
