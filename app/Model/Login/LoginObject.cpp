#include "Model/Login/LoginObject.h"

#include "Model/Base/AnswerSteps.h"

namespace zun {

// Instantiates the body answer for sign-in, whose body rule is Always.
template class BodyAnswer<LoginObject::kName, LoginBody, BodyRule::Always>;

}
