// The routes of the page and of the HTTP API (docs/api.md) on a cpp-httplib server.
#pragma once

#include <string>

namespace httplib {
class Server;
}

namespace sheetnest::web {

class JobStore;

struct ApiSettings {
    std::string token;  // "" = no token needed (a loopback address)
    long long maxUploadBytes = 100LL << 20;
};

void installRoutes(httplib::Server& server, JobStore& store, const ApiSettings& settings);

}  // namespace sheetnest::web
