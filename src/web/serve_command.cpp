/*
 * Takes `sheetnest serve` from its command line to a listening HTTP server and ends it on SIGINT
 * or SIGTERM. The order of the steps matters: the signals are blocked before the store, the server
 * or the waiter exist, and the port is bound before the URL is printed, since only then is the
 * number known. Requests reach the job store through the installed routes, while one waiter thread
 * turns a signal into a stop of the server.
 */
#include "web/serve_command.hpp"

#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <thread>

#include "web/access.hpp"
#include "web/folder_files.hpp"
#include "web/http_api.hpp"
#include "web/job_store.hpp"

using namespace sheetnest::web;

namespace {

// This program's own file, which runs the jobs.
std::string ownProgram(const char* argv0) {
    char path[PATH_MAX];
    // readlink writes no terminating null, so the string is built from the returned length; on 0
    // or -1 the path comes from argv0 instead.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) return std::string(path, static_cast<std::size_t>(n));
    return absolutePath(argv0);
}

std::string urlHost(const std::string& host) {
    if (host == "0.0.0.0") return "127.0.0.1";
    // A bare IPv6 address needs brackets in a URL, or its colons would run into the port: ::1
    // becomes [::1], and [::1] stays as it is.
    if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
    return host;
}

}  // namespace

int serveCommand(int argc, char** argv) {
    const ParsedServe parsed = parseServe(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "sheetnest serve: %s\n\n%s", parsed.error.c_str(),
                     serveUsage().c_str());
        return 1;
    }
    const ServeOptions& o = parsed.options;
    if (o.help) {
        std::fputs(serveUsage().c_str(), stdout);
        return 0;
    }
    const std::string jobs = absolutePath(o.jobs);
    if (!makeFolders(jobs)) {
        std::fprintf(stderr, "sheetnest serve: cannot make the jobs folder \"%s\"\n", jobs.c_str());
        return 1;
    }
    // A client that goes away mid-answer must not end the server; the server ends on INT or
    // TERM, which one thread waits for (blocked in every other thread).
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit this mask, so it has to be set before anything below starts one.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    StoreSettings store;
    store.folder = jobs;
    store.program = ownProgram(argv[0]);
    store.mpiexec = o.mpiexec;
    store.processes = o.processes;
    store.parallel = o.parallel;
    JobStore jobStore(store);

    ApiSettings api;
    // Megabytes to bytes: 100 << 20 is 104857600.
    api.maxUploadBytes = o.maxUploadMb << 20;
    if (!isLoopbackHost(o.host)) api.token = makeToken();
    httplib::Server server;
    installRoutes(server, jobStore, api);
    int port = o.port;
    if (port == 0) {
        port = server.bind_to_any_port(o.host);
        if (port < 0) port = 0;
    } else if (!server.bind_to_port(o.host, port)) {
        port = 0;
    }
    if (port <= 0) {
        std::fprintf(stderr, "sheetnest serve: cannot listen on %s port %d\n", o.host.c_str(),
                     o.port);
        return 1;
    }
    std::string url = "http://" + urlHost(o.host) + ":" + std::to_string(port) + "/";
    if (!api.token.empty()) url += "?token=" + api.token;
    std::printf("sheetnest serve: %s\n", url.c_str());
    if (!api.token.empty())
        std::printf("Every request needs the token %s (as ?token= or \"Authorization: Bearer\").\n",
                    api.token.c_str());
    std::printf("Jobs in %s. Stop with Ctrl-C.\n", jobs.c_str());
    // Output to a pipe or file is buffered, and listening blocks, so without the flush a reader
    // there would not see the URL.
    std::fflush(stdout);

    std::thread waiter([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    server.listen_after_bind();
    // listen ended otherwise than by a signal: wake the waiter with one.
    ::kill(::getpid(), SIGTERM);
    // After a stop by signal the waiter has already taken that signal; the extra SIGTERM then
    // stays pending, blocked, and the exit status is still 0.
    waiter.join();
    return 0;
}
