/*
 * Compiles the nearby players list answer once here, over NearbyUserItem.
 */
#include "Model/User/NearbyUserObject.h"

#include "Model/Base/AnswerSteps.h"

namespace zun {

template class ListAnswer<NearbyUserObject::kName, NearbyUserItem>;

}
