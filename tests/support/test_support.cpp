/*
 * Gives the unit tests scratch files, the lookup of the shared data folder and the exit path for
 * death tests. Reading a file and finding the folder both report failure as an empty string, so
 * the caller has to check for it.
 */
#include "support/test_support.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sheetnest::testing {

std::string writeTempFile(const std::string& name, const std::string& content) {
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("sheetnest-tests-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return path.string();
}

std::string sharedDir() {
    // SHEETNEST_SHARED names the folder when it does not stand beside the repository.
    const char* given = std::getenv("SHEETNEST_SHARED");
    // A variable that is set but empty counts as unset and falls back to the compiled-in folder.
    const std::filesystem::path dir(given != nullptr && *given != 0 ? given : SHEETNEST_SHARED_DIR);
    if (std::filesystem::exists(dir / "instances")) return dir.string();
    return "";
}

void showAndExit(const Error& error) {
    if (error.shown() == Error::Shown::Warning) warn(error.message());
    if (error.shown() == Error::Shown::ConsoleLine) std::printf("%s\n", error.message());
    if (error.shown() == Error::Shown::ErrorLine) std::fprintf(stderr, "%s\n", error.message());
    std::fflush(stdout);
    std::exit(1);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace sheetnest::testing
