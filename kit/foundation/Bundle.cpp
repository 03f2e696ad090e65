#include "kit/foundation/Bundle.h"

#include "kit/foundation/PropertyList.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

namespace kit {

namespace fs = std::filesystem;

namespace {

fs::path defaultResourcePath()
{
    if (const char* env = std::getenv("ZUN_RESOURCES"); env && *env)
        return env;
    return fs::path(ZUN_SOURCE_DIR) / "resources";
}

// The folders searched by default: the resources themselves, then the pictures that the
// build draws from their table (resources/art) into the build tree.
std::vector<fs::path> defaultRoots()
{
    std::vector<fs::path> roots { defaultResourcePath() };
#ifdef ZUN_GENERATED_RESOURCES_DIR
    roots.emplace_back(ZUN_GENERATED_RESOURCES_DIR);
#endif
    return roots;
}

// The most a list of the bundle may take: its largest (the areas of the province picker) is
// 27 KB. A list is read on the main thread as a screen opens, so one swapped for something
// far larger than the bundle ever shipped is refused rather than read.
constexpr std::uint64_t kBundleListMaxBytes = 256 << 10;

// A bare file name: resource names never lead out of the bundle.
bool isPlainName(std::string_view name)
{
    return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

}

struct Bundle::State {
    std::mutex mutex;
    // The folders in the order they are searched; a file of an earlier one wins.
    std::vector<fs::path> roots;
    bool indexed = false;
    // File name to its path; files at the top win over those in subfolders.
    std::map<std::string, fs::path> files;

    void index()
    {
        if (indexed)
            return;
        indexed = true;
        files.clear();
        for (const auto& root : roots) {
            std::error_code ec;
            std::map<std::string, fs::path> top;
            std::map<std::string, fs::path> nested;
            for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
                 !ec && it != end; it.increment(ec)) {
                if (!it->is_regular_file(ec))
                    continue;
                std::string name = it->path().filename().string();
                if (it.depth() == 0)
                    top[name] = it->path();
                else if (!nested.contains(name) || it->path() < nested[name])
                    nested[name] = it->path();
            }
            for (auto& [name, path] : top)
                files.try_emplace(name, path);
            for (auto& [name, path] : nested)
                files.try_emplace(name, path);
        }
    }

    std::optional<fs::path> find(const std::string& fileName)
    {
        std::lock_guard lock(mutex);
        index();
        auto it = files.find(fileName);
        if (it != files.end())
            return it->second;
        // The index is made once; a file put at the top since then is still found.
        for (const auto& root : roots) {
            std::error_code ec;
            fs::path direct = root / fileName;
            if (fs::is_regular_file(direct, ec)) {
                files[fileName] = direct;
                return direct;
            }
        }
        return std::nullopt;
    }
};

Bundle::Bundle()
    : m_state(std::make_unique<State>())
{
    m_state->roots = defaultRoots();
}

Bundle::~Bundle() = default;

Bundle& Bundle::main()
{
    static Bundle bundle;
    return bundle;
}

fs::path Bundle::resourcePath() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->roots.front();
}

void Bundle::setResourcePath(const fs::path& path)
{
    std::lock_guard lock(m_state->mutex);
    m_state->roots = path.empty() ? defaultRoots() : std::vector<fs::path> { path };
    m_state->indexed = false;
    m_state->files.clear();
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name, std::string_view type) const
{
    std::string fileName(name);
    if (!type.empty()) {
        fileName += '.';
        fileName += type;
    }
    if (!isPlainName(fileName))
        return std::nullopt;
    return m_state->find(fileName);
}

std::optional<ImageResource> Bundle::imageNamed(std::string_view name) const
{
    std::string base(name);
    std::string type = "png";
    for (std::string_view extension : { ".png", ".jpg" }) {
        if (base.size() > extension.size() && base.ends_with(extension)) {
            type = std::string(extension.substr(1));
            base.resize(base.size() - extension.size());
            break;
        }
    }
    if (auto path = pathForResource(base + "@2x", type))
        return ImageResource { *path, 2 };
    if (auto path = pathForResource(base, type))
        return ImageResource { *path, 1 };
    return std::nullopt;
}

Result<nlohmann::json> Bundle::propertyList(std::string_view name) const
{
    auto path = pathForResource(name, "plist");
    if (!path)
        return fail("bundle", 1, "no property list " + std::string(name));
    return PropertyList::read(*path, kBundleListMaxBytes);
}

std::string Bundle::infoString(const std::string& key) const
{
    auto info = propertyList("Info");
    if (!info || !info->is_object())
        return {};
    auto it = info->find(key);
    if (it == info->end() || !it->is_string())
        return {};
    return it->get<std::string>();
}

std::string Bundle::version() const
{
    return infoString("CFBundleShortVersionString");
}

}
