#pragma once
// A screen that asks the game chooser for the game of a recording it is about to upload
// (the upload form). The chooser, or the game search results it opened, writes the game's
// id into the record's ccid and its title into gameName, then returns to that screen,
// which shows the title when it appears again.

#include <memory>

namespace zun {

class RecordObject;

class GameChoiceReceiver {
public:
    virtual ~GameChoiceReceiver() = default;

    // The record being described; none when there is nothing to write into.
    [[nodiscard]] virtual std::shared_ptr<RecordObject> recordVideoObj() const = 0;
};

}
