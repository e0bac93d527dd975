/*
 * Turns the words after `serve` into options laid over their defaults, and holds the usage text.
 * Parsing runs from left to right and ends at the first mistake, which is returned as text and not
 * printed. The caller has to look at that error before it uses the options, because those read so
 * far are already filled in.
 */
#include <cstdlib>

#include "web/serve_command.hpp"

namespace sheetnest::web {

namespace {

// Takes decimal digits only, so a sign, a space or a unit is refused, then checks the range with
// both ends included. `out` is written even when the range check fails: 70000 for a port leaves
// 70000 in it.
bool wholeNumber(const std::string& text, long long low, long long high, long long& out) {
    // Twelve digits fit a long long, so atoll cannot overflow; leading zeros count towards the
    // twelve.
    if (text.empty() || text.size() > 12) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    out = std::atoll(text.c_str());
    return out >= low && out <= high;
}

}  // namespace

std::string serveUsage() {
    return "Usage: sheetnest serve [options]\n"
           "\n"
           "Starts the web app: a page to drop drawings on, nest them and download the layout,\n"
           "and the HTTP API behind it. The URL to open is printed at start.\n"
           "\n"
           "  --host H        address to listen on (default: 127.0.0.1); on any address but\n"
           "                  this machine's own every request needs the token printed at start\n"
           "  --port P        port (default: 8080; 0 = any free one)\n"
           "  --processes N   MPI processes of each job (default: 1)\n"
           "  --parallel N    jobs that run at once; the others wait (default: 1)\n"
           "  --jobs DIR      folder of the jobs' folders (default: ./sheetnest-jobs)\n"
           "  --max-upload MB largest upload in megabytes (default: 100)\n"
           "  --mpiexec PATH  MPI launcher for jobs of several processes (default: mpiexec)\n"
           "  --help          print this text\n";
}

ParsedServe parseServe(int argc, char** argv) {
    ParsedServe parsed;
    ServeOptions& o = parsed.options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Parsing goes on after --help, so a mistake later in the line is still reported.
        if (option == "--help" || option == "-h") {
            o.help = true;
            continue;
        }
        const bool known = option == "--host" || option == "--port" || option == "--processes" ||
                           option == "--parallel" || option == "--jobs" ||
                           option == "--max-upload" || option == "--mpiexec";
        if (!known) {
            parsed.error = "unknown option \"" + option + "\"";
            return parsed;
        }
        // An empty word counts as a missing value, so --jobs "" is refused here.
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            parsed.error = "option " + option + " needs a value";
            return parsed;
        }
        // Steps over the value, so that the loop goes on with the next option. An option given
        // twice keeps its last value.
        const std::string value = argv[++i];
        long long n = 0;
        bool good = true;
        if (option == "--host") {
            o.host = value;
        } else if (option == "--port") {
            good = wholeNumber(value, 0, 65535, n);
            o.port = static_cast<int>(n);
        } else if (option == "--processes") {
            good = wholeNumber(value, 1, 100000, n);
            o.processes = static_cast<int>(n);
        } else if (option == "--parallel") {
            good = wholeNumber(value, 1, 1000, n);
            o.parallel = static_cast<int>(n);
        } else if (option == "--jobs") {
            o.jobs = value;
        } else if (option == "--max-upload") {
            good = wholeNumber(value, 1, 1000000, n);
            o.maxUploadMb = n;
        } else if (option == "--mpiexec") {
            o.mpiexec = value;
        }
        // The field may already hold the refused number; only the error tells the caller so.
        if (!good) {
            parsed.error = "bad value \"" + value + "\" for " + option;
            return parsed;
        }
    }
    return parsed;
}

}  // namespace sheetnest::web
