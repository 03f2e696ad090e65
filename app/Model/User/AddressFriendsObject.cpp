/*
 * Compiles the address-book list answer once here, over AddressFriendsItem.
 */
#include "Model/User/AddressFriendsObject.h"

#include "Model/Base/AnswerSteps.h"

namespace zun {

template class ListAnswer<AddressFriendsObject::kName, AddressFriendsItem>;

}
