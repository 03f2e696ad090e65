#pragma once
// The answer of the address book match request.

#include "Model/Base/Answer.h"
#include "Model/User/AddressFriendsItem.h"

namespace zun {

class AddressFriendsObject final : public ListAnswer<"AddressFriendsObject", AddressFriendsItem> { };

}
