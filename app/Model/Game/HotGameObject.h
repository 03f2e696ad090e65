#pragma once
// The answer of the game list requests (hot, played, friends', ranking, search).

#include "Model/Base/Answer.h"
#include "Model/Game/GameItem.h"

namespace zun {

class HotGameObject final : public ListAnswer<"HotGameObject", GameItem> { };

}
