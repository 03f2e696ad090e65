#pragma once
// A recording in the local video library, kept in a local table.

#include "Model/Base/BaseObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class RecordObject : public BaseObject {
public:
    RecordObject() = default;
    // A new recording: status 0, and the upload's texts empty (not none).
    RecordObject(std::string name, std::string path, std::string thumbUrl, double duration, std::int64_t length,
        std::string date);

    std::optional<std::string> title;
    std::optional<std::string> path;
    std::optional<std::string> thumbUrl;
    double duration = 0;
    // The movie file's size in bytes: 64-bit, since a long recording passes 4 GiB.
    std::int64_t length = 0;
    std::optional<std::string> time;
    std::int32_t status = 0;
    std::int32_t orientation = 0;
    std::int32_t selectExport = 0;
    std::optional<std::string> gameName;
    std::optional<std::string> tag;
    std::optional<std::string> descripe;
    std::optional<std::string> ccid;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
};

}
