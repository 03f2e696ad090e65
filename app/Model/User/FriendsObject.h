#pragma once
// The answer of the follows, fans, recommendation and user search requests.

#include "Model/Base/Answer.h"
#include "Model/User/FriendsItem.h"

namespace zun {

class FriendsObject final : public ListAnswer<"FriendsObject", FriendsItem> { };

}
