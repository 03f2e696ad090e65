/*
 * Gives a library recording its class name, a constructor for a newly made recording and a
 * compile-time table of all thirteen members, which the shared base reads and writes; the class
 * declares no completion step, so path and thumbUrl are kept exactly as stored.
 */
#include "Model/Record/RecordObject.h"

#include "Model/Base/FieldTable.h"

#include <nlohmann/json.hpp>

namespace zun {

// Unlike the default constructor, which leaves gameName, tag, descripe and ccid as empty
// optionals, this one sets them to engaged empty strings; orientation and selectExport keep 0.
RecordObject::RecordObject(std::string name, std::string pathValue, std::string thumbUrlValue, double durationValue,
    std::int64_t lengthValue, std::string date)
    : title(std::move(name))
    , path(std::move(pathValue))
    , thumbUrl(std::move(thumbUrlValue))
    , duration(durationValue)
    , length(lengthValue)
    , time(std::move(date))
    , gameName(std::string())
    , tag(std::string())
    , descripe(std::string())
    , ccid(std::string())
{
}

std::string_view RecordObject::className() const
{
    return "RecordObject";
}

FieldTable RecordObject::ownFields() const
{
    static constexpr FieldSpec kFields[] = {
        ZUN_FIELD(RecordObject, title),
        ZUN_FIELD(RecordObject, path),
        ZUN_FIELD(RecordObject, thumbUrl),
        ZUN_FIELD(RecordObject, duration),
        ZUN_FIELD(RecordObject, length),
        ZUN_FIELD(RecordObject, time),
        ZUN_FIELD(RecordObject, status),
        ZUN_FIELD(RecordObject, orientation),
        ZUN_FIELD(RecordObject, selectExport),
        ZUN_FIELD(RecordObject, gameName),
        ZUN_FIELD(RecordObject, tag),
        ZUN_FIELD(RecordObject, descripe),
        ZUN_FIELD(RecordObject, ccid),
    };
    // Derived from kFields at compile time, so the key index follows the array without a second
    // list to edit.
    static constexpr auto kByKey = keyOrder(kFields);
    return { kFields, kByKey };
}

}
