#pragma once
// The answer of the advertisement banner request.

#include "Model/Base/Answer.h"
#include "Model/Video/AdvItem.h"

namespace zun {

class AdvObject final : public ListAnswer<"AdvObject", AdvItem> { };

}
