// The sign-in's answer read into its models while it is parsed (LoginAnswerReader) gives
// the models that mapping the whole parsed answer gives, for any JSON text within the
// nesting bound: offline messages of any shape, keys given twice, lists where maps belong.

#include "Model/Base/BaseObject.h"
#include "Model/Login/LoginAnswerReader.h"
#include "Model/Login/LoginObject.h"
#include "kit/foundation/JsonDepth.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = kit::parseBoundedJson(text);
    if (value.is_discarded())
        return 0;
    zun::LoginAnswerReader reader;
    if (!nlohmann::json::sax_parse(text, &reader))
        std::abort();
    auto read = reader.answer();
    auto mapped = zun::BaseObject::withDictionary<zun::LoginObject>(value);
    if (read->description() != mapped->description())
        std::abort();
    return 0;
}
