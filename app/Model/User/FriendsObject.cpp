/*
 * Compiles the user list answer once here, over FriendsItem.
 */
#include "Model/User/FriendsObject.h"

#include "Model/Base/AnswerSteps.h"

namespace zun {

template class ListAnswer<FriendsObject::kName, FriendsItem>;

}
