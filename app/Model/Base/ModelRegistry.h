#pragma once
// The lookup from a model class's name to the class, so that a request can name the
// model of its answer as text. It covers every model class.

#include <memory>
#include <string_view>
#include <vector>

namespace zun {

class BaseObject;

class ModelRegistry {
public:
    // A new model of the named class with every field as a new model has it; none when no
    // model class has that name (names are compared exactly).
    [[nodiscard]] static std::shared_ptr<BaseObject> makeObject(std::string_view className);
    // The names of every model class, in alphabetical order.
    [[nodiscard]] static std::vector<std::string_view> classNames();
};

}
