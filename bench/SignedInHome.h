#pragma once
// A temporary ZUN_HOME with account 42 signed in, for benchmarks that drive the chat; it is
// removed when the benchmark ends.

#include "Common/Zun_Application.h"
#include "kit/foundation/Directories.h"
#include "kit/foundation/Settings.h"

#include <cstdlib>
#include <filesystem>
#include <string>

struct SignedInHome {
    explicit SignedInHome(std::string pattern)
    {
        path = ::mkdtemp(pattern.data());
        ::setenv("ZUN_HOME", path.c_str(), 1);
        kit::Directories::setHome(path);
        kit::Settings::reload();
        auto& app = zun::Zun_Application::sharedApplication();
        app.setUserid(std::string("42"));
        app.setIsLogin(true);
    }
    ~SignedInHome()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};
