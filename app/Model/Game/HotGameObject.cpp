#include "Model/Game/HotGameObject.h"

#include "Model/Base/AnswerSteps.h"

namespace zun {

// Instantiates the list answer whose elements are GameItem models.
template class ListAnswer<HotGameObject::kName, GameItem>;

}
