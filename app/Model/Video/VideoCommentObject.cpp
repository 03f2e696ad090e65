/*
 * Compiles the comment list answer once here, over VideoCommentItem.
 */
#include "Model/Video/VideoCommentObject.h"

#include "Model/Base/AnswerSteps.h"

namespace zun {

template class ListAnswer<VideoCommentObject::kName, VideoCommentItem>;

}
