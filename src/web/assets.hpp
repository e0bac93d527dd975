// The page's files (src/web/assets), built into the program so that it needs no folder of its own.
#pragma once

#include <cstddef>
#include <string>

namespace sheetnest::web {

struct Asset {
    const char* name;  // e.g. "app.js"
    const unsigned char* data;
    std::size_t size;
};

// The asset of that name; null when there is none.
const Asset* findAsset(const std::string& name);
// The content type its name's ending calls for.
std::string assetType(const std::string& name);

}  // namespace sheetnest::web
