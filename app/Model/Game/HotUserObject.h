#pragma once
// The answer of the user ranking requests.

#include "Model/Base/Answer.h"
#include "Model/Game/HotUserItem.h"

namespace zun {

class HotUserObject final : public ListAnswer<"HotUserObject", HotUserItem> { };

}
