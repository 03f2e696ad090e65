/*
 * Compiles the collected videos list answer once here, over CollectionItem.
 */
#include "Model/Video/CollectionObject.h"

#include "Model/Base/AnswerSteps.h"

namespace zun {

template class ListAnswer<CollectionObject::kName, CollectionItem>;

}
