#pragma once
// The answer of the game detail request; its body is always there.

#include "Model/Base/Answer.h"
#include "Model/Game/GameDetailBody.h"

namespace zun {

class GameDetailObject final : public BodyAnswer<"GameDetailObject", GameDetailBody, BodyRule::Always> { };

}
