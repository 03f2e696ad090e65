#include "Controller/Record/RecordMyScreenViewController.h"

namespace zun {

std::shared_ptr<RecordMyScreenViewController> RecordMyScreenViewController::create()
{
    return kit::ViewController::make<RecordMyScreenViewController>();
}

}
