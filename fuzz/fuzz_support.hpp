// Shared pieces of the fuzz targets: the error a refused input raises, and one scratch folder per
// fuzzing process for the files the readers open by path.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/diagnostics.hpp"
#include "geometry/part.hpp"

namespace sheetnest::fuzz {

// A refused input unwinds back to the fuzz target with the program's one error type.
using FatalEnd = sheetnest::Error;

// The names written into the scratch folder, removed with it when the process ends normally.
// Both live to the very end of the process (never destroyed), as the clean-up at exit uses them.
inline std::vector<std::string>& scratchNames() {
    static auto* names = new std::vector<std::string>;
    return *names;
}

inline void removeScratchFolder();

// The scratch folder of this process, made on first use and made the current directory, so that
// relative drawing paths in a part list name files inside it. It is made in
// $SHEETNEST_FUZZ_SCRATCH when that is set (scripts/fuzz sets it and removes it afterwards), else
// in /dev/shm when it can be written, else in $TMPDIR or /tmp.
inline const std::string& scratchFolder() {
    static const std::string* folder = [] {
        const char* chosen = std::getenv("SHEETNEST_FUZZ_SCRATCH");
        const char* tmp = std::getenv("TMPDIR");
        std::string root = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        if (access("/dev/shm", W_OK) == 0) root = "/dev/shm";
        if (chosen != nullptr && *chosen != '\0') root = chosen;
        std::string pattern = root + "/sheetnest-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) std::abort();
        std::atexit(&removeScratchFolder);
        return new std::string(pattern);
    }();
    return *folder;
}

inline void removeScratchFolder() {
    for (const std::string& name : scratchNames())
        std::remove((scratchFolder() + "/" + name).c_str());
    rmdir(scratchFolder().c_str());
}

// Warnings of refused inputs are not shown: the fuzzer's own output stays readable.
inline void installQuietWarnings() {
    setWarningSink([](std::string_view) {});
}

// Writes `bytes` to `name` in the scratch folder and returns its full path.
inline std::string writeScratchFile(const std::string& name, std::string_view bytes) {
    const std::string path = scratchFolder() + "/" + name;
    bool known = false;
    for (const std::string& n : scratchNames())
        known = known || n == name;
    if (!known) scratchNames().push_back(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::abort();
    }
    if (std::fclose(file) != 0) std::abort();
    return path;
}

// What every accepted part must be: measurable, so that placement and the drawing never meet an
// infinite or undefined number. A part that is not stops the fuzzer as a crash would.
inline void checkAccepted(const Part& part) {
    const double values[] = {part.netArea, part.centroid.x,  part.centroid.y,
                             part.xMin,    part.xMax,        part.yMin,
                             part.yMax,    part.nameLabel.x, part.nameLabel.y};
    for (double v : values) {
        if (!std::isfinite(v)) __builtin_trap();
    }
    if (part.outLoop.count() == 0) __builtin_trap();
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace sheetnest::fuzz
