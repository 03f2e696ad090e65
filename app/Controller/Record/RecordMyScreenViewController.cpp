#include "Controller/Record/RecordMyScreenViewController.h"

namespace zun {

std::shared_ptr<RecordMyScreenViewController> RecordMyScreenViewController::create()
{
    return std::shared_ptr<RecordMyScreenViewController>(new RecordMyScreenViewController());
}

}
