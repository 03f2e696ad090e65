#include "Model/Game/GameDetailObject.h"

#include "Model/Base/AnswerSteps.h"

namespace zun {

// Instantiates the body answer for the game page, whose body rule is Always.
template class BodyAnswer<GameDetailObject::kName, GameDetailBody, BodyRule::Always>;

}
