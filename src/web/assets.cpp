/*
 * Looks up the embedded page files by exact name in the table the build makes, and picks a content
 * type from a name's ending.
 */
#include "web/assets.hpp"

namespace sheetnest::web {

// Made by the build from src/web/assets (cmake/embed_assets.cmake).
extern const Asset kAssets[];
extern const std::size_t kAssetCount;

const Asset* findAsset(const std::string& name) {
    for (std::size_t i = 0; i < kAssetCount; ++i) {
        // Points into the static table, so the caller never frees it.
        if (name == kAssets[i].name) return &kAssets[i];
    }
    return nullptr;
}

std::string assetType(const std::string& name) {
    const auto ends = [&](const char* tail) {
        const std::string t = tail;
        // The size test comes first, since the subtraction would wrap for a name shorter than the
        // ending.
        return name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
    };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".js")) return "text/javascript; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".png")) return "image/png";
    return "application/octet-stream";
}

}  // namespace sheetnest::web
