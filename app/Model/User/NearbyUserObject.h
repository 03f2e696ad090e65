#pragma once
// The answer of the nearby players request.

#include "Model/Base/Answer.h"
#include "Model/User/NearbyUserItem.h"

namespace zun {

class NearbyUserObject final : public ListAnswer<"NearbyUserObject", NearbyUserItem> { };

}
