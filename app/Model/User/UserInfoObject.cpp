/*
 * Compiles the profile body answer once here, over UserBody with BodyRule::ObjectOnly.
 */
#include "Model/User/UserInfoObject.h"

#include "Model/Base/AnswerSteps.h"

namespace zun {

template class BodyAnswer<UserInfoObject::kName, UserBody, BodyRule::ObjectOnly>;

}
