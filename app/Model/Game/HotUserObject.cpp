#include "Model/Game/HotUserObject.h"

#include "Model/Base/AnswerSteps.h"

namespace zun {

// Instantiates the list answer whose elements are HotUserItem models.
template class ListAnswer<HotUserObject::kName, HotUserItem>;

}
