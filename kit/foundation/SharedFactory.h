#pragma once
// The maker of objects that live in shared pointers but keep their constructors to
// themselves (managers, kits, recognisers, images), so that nothing builds one outside its
// own create(). Such a class names SharedFactory a friend, and its create() calls
// SharedFactory::make<T>(arguments). Views and screens have their own makers, View::make
// and ViewController::make, which also run their didCreate().

#include <memory>
#include <utility>

namespace kit {

class SharedFactory {
public:
    // A plain `new` rather than std::make_shared: make_shared builds the object inside the
    // library, which a private constructor does not let in.
    template<typename T, typename... Args> [[nodiscard]] static std::shared_ptr<T> make(Args&&... args)
    {
        return std::shared_ptr<T>(new T(std::forward<Args>(args)...));
    }
};

}
