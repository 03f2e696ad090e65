/*
 * Declares a video as lists hold it: text ids, title, time and addresses, an unsigned toid, a
 * double length, signed view and good counts, and width and height as text.
 */
#pragma once
// A video in a list of videos.

#include "Model/Base/BaseObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zun {

class VideoItem : public BaseObject {
public:
    std::optional<std::string> vid;
    std::optional<std::string> title;
    std::optional<std::string> uid;
    std::uint32_t toid = 0;
    // A double, while VideoDetailBody keeps length as text.
    double length = 0;
    std::optional<std::string> ctime;
    std::optional<std::string> short_url;
    // Text here, while VideoDetailBody keeps width and height as 32-bit integers.
    std::optional<std::string> width;
    std::optional<std::string> height;
    std::int32_t view_count = 0;
    std::int32_t good_count = 0;
    std::optional<std::string> video;
    std::optional<std::string> url;
    std::optional<std::string> video_img;
    std::optional<std::string> image;
    std::optional<std::string> game;
    std::optional<std::string> userface;
    std::optional<std::string> nickname;

    [[nodiscard]] std::string_view className() const override;

protected:
    [[nodiscard]] FieldTable ownFields() const override;
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
