#pragma once
// The answer of the video comment list request.

#include "Model/Base/Answer.h"
#include "Model/Video/VideoCommentItem.h"

namespace zun {

class VideoCommentObject final : public ListAnswer<"VideoCommentObject", VideoCommentItem> { };

}
