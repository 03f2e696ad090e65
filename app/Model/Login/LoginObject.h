#pragma once
// The answer of the login requests; its body is always there.

#include "Model/Base/Answer.h"
#include "Model/Login/LoginBody.h"

namespace zun {

class LoginObject final : public BodyAnswer<"LoginObject", LoginBody, BodyRule::Always> { };

}
