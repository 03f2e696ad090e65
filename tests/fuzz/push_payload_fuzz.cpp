// A remote notification's payload as the push service hands it over: any JSON at all,
// whose fields the shell and the games home read as texts and as the notification's type.

#include "Common/RemoteNotificationPayload.h"
#include "kit/foundation/JsonDepth.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto payload = kit::parseBoundedJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (payload.is_discarded())
        return 0;
    for (const char* key : { "type", "title", "vid", "uid", "did", "nickname", "userface", "xg" })
        (void)zun::RemoteNotificationPayload::textOf(payload, key);
    (void)zun::RemoteNotificationPayload::typeOf(payload);
    if (payload.is_object() && payload.contains("xg"))
        (void)zun::RemoteNotificationPayload::textOf(payload["xg"], "ts");
    return 0;
}
