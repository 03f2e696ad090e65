/*
 * Compiles the banner list answer once here, over AdvItem.
 */
#include "Model/Video/AdvObject.h"

#include "Model/Base/AnswerSteps.h"

namespace zun {

template class ListAnswer<AdvObject::kName, AdvItem>;

}
