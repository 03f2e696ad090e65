/*
 * Maps a model class's name, given as text, to a new default-made instance of that class. One
 * macro list of the classes is expanded twice: once into a constexpr array of name and factory
 * pairs, and once into compile-time checks. The checks require that each class derives from
 * BaseObject, can be made without arguments and, where it declares kClassName, gives the name it
 * is listed under. Further static checks require the array to be sorted by name with no repeated
 * name, which is what lets makeObject find a name by binary search. classNames walks the same
 * array, so it returns the names in that sorted order.
 */
#include "Model/Base/ModelRegistry.h"

#include "Model/Base/BaseObject.h"
#include "Model/Dynamic/DynamicCommentItem.h"
#include "Model/Dynamic/DynamicItem.h"
#include "Model/Dynamic/DynamicObject.h"
#include "Model/Game/GameDetailBody.h"
#include "Model/Game/GameDetailObject.h"
#include "Model/Game/GameItem.h"
#include "Model/Game/HotGameObject.h"
#include "Model/Game/HotUserItem.h"
#include "Model/Game/HotUserObject.h"
#include "Model/Login/LoginBody.h"
#include "Model/Login/LoginObject.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "Model/Record/HistoryObject.h"
#include "Model/Record/RecordObject.h"
#include "Model/User/AddressFriendsItem.h"
#include "Model/User/AddressFriendsObject.h"
#include "Model/User/FriendsItem.h"
#include "Model/User/FriendsObject.h"
#include "Model/User/NearbyUserItem.h"
#include "Model/User/NearbyUserObject.h"
#include "Model/User/Photo.h"
#include "Model/User/UserBody.h"
#include "Model/User/UserInfoObject.h"
#include "Model/Video/AdvItem.h"
#include "Model/Video/AdvObject.h"
#include "Model/Video/CollectionItem.h"
#include "Model/Video/CollectionObject.h"
#include "Model/Video/SelectedVideoItem.h"
#include "Model/Video/SelectedVideoObject.h"
#include "Model/Video/VideoAuthor.h"
#include "Model/Video/VideoCommentItem.h"
#include "Model/Video/VideoCommentObject.h"
#include "Model/Video/VideoDetailBody.h"
#include "Model/Video/VideoDetailObject.h"
#include "Model/Video/VideoItem.h"
#include "Model/Video/VideoObject.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <type_traits>

// Every model class, once, in alphabetical order (the lookup below is a binary search).
// The name lookup and the checks of the classes are both made from this list.
#define ZUN_MODEL_CLASSES(X)                                                                                           \
    X(AddressFriendsItem)                                                                                              \
    X(AddressFriendsObject)                                                                                            \
    X(AdvItem)                                                                                                         \
    X(AdvObject)                                                                                                       \
    X(BaseObject)                                                                                                      \
    X(CollectionItem)                                                                                                  \
    X(CollectionObject)                                                                                                \
    X(DynamicCommentItem)                                                                                              \
    X(DynamicItem)                                                                                                     \
    X(DynamicObject)                                                                                                   \
    X(FriendsItem)                                                                                                     \
    X(FriendsObject)                                                                                                   \
    X(GameDetailBody)                                                                                                  \
    X(GameDetailObject)                                                                                                \
    X(GameItem)                                                                                                        \
    X(HistoryObject)                                                                                                   \
    X(HotGameObject)                                                                                                   \
    X(HotUserItem)                                                                                                     \
    X(HotUserObject)                                                                                                   \
    X(LoginBody)                                                                                                       \
    X(LoginObject)                                                                                                     \
    X(MessageItem)                                                                                                     \
    X(MessageObject)                                                                                                   \
    X(NearbyUserItem)                                                                                                  \
    X(NearbyUserObject)                                                                                                \
    X(Photo)                                                                                                           \
    X(RecordObject)                                                                                                    \
    X(SelectedVideoItem)                                                                                               \
    X(SelectedVideoObject)                                                                                             \
    X(UserBody)                                                                                                        \
    X(UserInfoObject)                                                                                                  \
    X(VideoAuthor)                                                                                                     \
    X(VideoCommentItem)                                                                                                \
    X(VideoCommentObject)                                                                                              \
    X(VideoDetailBody)                                                                                                 \
    X(VideoDetailObject)                                                                                               \
    X(VideoItem)                                                                                                       \
    X(VideoObject)

namespace zun {

namespace {

using Factory = std::shared_ptr<BaseObject> (*)();

// The shared_ptr<T> converts to a pointer to the base, so every class's factory has the one
// Factory type and the array can hold them all side by side.
template<typename T> std::shared_ptr<BaseObject> make()
{
    return std::make_shared<T>();
}

// The name is the class's spelling as written in the list, and lookups compare it byte for byte,
// so a request must give that exact spelling.
struct Entry {
    std::string_view name;
    Factory factory;
};

// A class that names itself through an envelope template must give the name it is
// listed under, or a request naming it would get a model that calls itself otherwise.
template<typename T> constexpr bool namesItself(std::string_view name)
{
    // The requires-expression only asks whether T has a member called kClassName; a class without
    // one passes, so only classes that declare a name are held to it. For example, a class listed
    // as VideoObject whose kClassName is "VideoItem" stops the build.
    if constexpr (requires { T::kClassName; })
        return T::kClassName == name;
    else
        return true;
}

// #Class turns the class token into the entry's text, so the name and the factory come from the
// same token and cannot disagree. The trailing comma lets the expanded list form the array's
// initializer.
#define ZUN_MODEL_ENTRY(Class) Entry { #Class, &make<Class> },
// The element type and the count are deduced from the initializer, so adding a class to the list
// is enough to extend the array.
constexpr std::array kEntries = { ZUN_MODEL_CLASSES(ZUN_MODEL_ENTRY) };
#undef ZUN_MODEL_ENTRY

// Each listed class is checked at compile time. A class that does not derive from BaseObject, or
// that lacks a default constructor, stops the build here with its own name in the message.
#define ZUN_MODEL_CHECK(Class)                                                                                         \
    static_assert(std::derived_from<Class, BaseObject> && std::is_default_constructible_v<Class>,                      \
        #Class " is no model that a request can make");                                                                \
    static_assert(namesItself<Class>(#Class), #Class " gives another class name than its own");
// Expands the checks once for every class in the list.
ZUN_MODEL_CLASSES(ZUN_MODEL_CHECK)
#undef ZUN_MODEL_CHECK

#undef ZUN_MODEL_CLASSES

static_assert(std::ranges::is_sorted(kEntries, {}, &Entry::name));
// On names already known to be sorted, equal names would sit next to each other, so finding no
// adjacent pair proves each name occurs once. This means lower_bound lands on the only match.
static_assert(std::ranges::adjacent_find(kEntries, {}, &Entry::name) == kEntries.end());

}

std::shared_ptr<BaseObject> ModelRegistry::makeObject(std::string_view className)
{
    // Finds the first entry whose name is not less than className. For example, "Photo" lands on
    // the Photo entry, but "Phot" lands there too, which is why the name is compared again below.
    auto it = std::ranges::lower_bound(kEntries, className, {}, &Entry::name);
    // The end is reached for a name after every listed one, such as "Zeta". An empty name lands on
    // the first entry and fails the equality test.
    if (it == kEntries.end() || it->name != className)
        return nullptr;
    // Each call makes a new object whose fields hold their default values; filling it from a map
    // is left to the caller, as objectWithClassName does.
    return it->factory();
}

std::vector<std::string_view> ModelRegistry::classNames()
{
    // The views point at the string literals of the entries, so they stay valid for as long as the
    // program runs.
    std::vector<std::string_view> names;
    // The array order is fixed by the sortedness check, so the names come out in byte-wise
    // alphabetical order.
    for (const auto& entry : kEntries)
        names.push_back(entry.name);
    return names;
}

}
