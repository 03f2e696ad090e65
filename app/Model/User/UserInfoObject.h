#pragma once
// The answer of the profile request.

#include "Model/Base/Answer.h"
#include "Model/User/UserBody.h"

namespace zun {

class UserInfoObject final : public BodyAnswer<"UserInfoObject", UserBody> { };

}
