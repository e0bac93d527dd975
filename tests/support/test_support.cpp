#include "support/test_support.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace sheetnest::testing {

std::string writeTempFile(const std::string& name, const std::string& content) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("sheetnest-tests-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return path.string();
}

std::string sharedDir() {
    const std::filesystem::path dir(SHEETNEST_SHARED_DIR);
    if (std::filesystem::exists(dir / "instances")) return dir.string();
    return "";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace sheetnest::testing
