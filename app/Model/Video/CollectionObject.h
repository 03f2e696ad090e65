#pragma once
// The answer of the collected videos request.

#include "Model/Base/Answer.h"
#include "Model/Video/CollectionItem.h"

namespace zun {

class CollectionObject final : public ListAnswer<"CollectionObject", CollectionItem> { };

}
