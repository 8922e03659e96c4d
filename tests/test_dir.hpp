// A fresh, empty folder for the running test, named after it, under this process's temp folder:
// tests that write files never meet each other's leftovers.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace morsel::test {

inline std::filesystem::path test_dir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';  // parameterised tests
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("morsel-" + std::to_string(getpid())) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace morsel::test
