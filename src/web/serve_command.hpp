// `sheetnest serve`: the local web app. It serves the page and the HTTP API (docs/api.md) and
// runs each job as a child process of the program in a folder of its own.
#pragma once

#include <string>

namespace sheetnest::web {

struct ServeOptions {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0 = any free port
    int processes = 1;
    int parallel = 1;
    std::string jobs = "sheetnest-jobs";
    long long maxUploadMb = 100;
    std::string mpiexec = "mpiexec";
    bool help = false;
};

struct ParsedServe {
    ServeOptions options;
    std::string error;  // "" when the command line was good
};

// `argv[0]` is "serve".
ParsedServe parseServe(int argc, char** argv);
std::string serveUsage();

}  // namespace sheetnest::web

// Runs the server until it is interrupted; the exit status.
int serveCommand(int argc, char** argv);
