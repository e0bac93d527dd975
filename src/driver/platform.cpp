#include "driver/platform.hpp"

#include <iconv.h>
#include <mpi.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "geometry/diagnostics.hpp"

namespace sheetnest {

namespace {

Encoding gEncoding = Encoding::Gbk;
bool gMpiRunning = false;

bool charsetIsUtf8(const char* value) {
    if (value == nullptr) return false;
    const char* dot = std::strchr(value, '.');
    std::string charset = dot != nullptr ? dot + 1 : value;
    const std::size_t at = charset.find('@');
    if (at != std::string::npos) charset.resize(at);
    for (char& c : charset)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return charset == "utf-8" || charset == "utf8";
}

std::string encodeHook(std::string_view utf8) {
    return encodeText(utf8, gEncoding);
}

// Under mpiexec the standard streams are pipes to the launcher, which stops forwarding them as
// soon as it learns of an abort: a message written just before MPI_Abort was lost in about one
// run in four. Give the launcher the time to take what is still in the pipes (at most a second)
// and to pass it on (a tenth of a second) before the job is ended.
void letTheLauncherForwardOutput() {
    for (int waited = 0; waited < 1000; ++waited) {
        int unreadOut = 0;
        int unreadErr = 0;
        if (ioctl(STDOUT_FILENO, FIONREAD, &unreadOut) != 0) unreadOut = 0;
        if (ioctl(STDERR_FILENO, FIONREAD, &unreadErr) != 0) unreadErr = 0;
        if (unreadOut <= 0 && unreadErr <= 0) break;
        usleep(1000);
    }
    usleep(100000);
}

}  // namespace

void endJobOnFailure() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (gMpiRunning) {
        letTheLauncherForwardOutput();
        MPI_Abort(MPI_COMM_WORLD, 1);
    }
    std::exit(1);
}

Encoding encodingFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return charsetIsUtf8(value) ? Encoding::Utf8 : Encoding::Gbk;
        }
    }
    return Encoding::Gbk;
}

std::string encodeText(std::string_view utf8, Encoding encoding) {
    if (encoding == Encoding::Utf8) return std::string(utf8);
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
    std::string out;
    std::string in(utf8);
    char* src = in.data();
    std::size_t srcLeft = in.size();
    char buffer[256];
    while (srcLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // Not representable: one '?' for the whole UTF-8 sequence.
            out.push_back('?');
            do {
                ++src;
                --srcLeft;
            } while (srcLeft > 0 && (static_cast<unsigned char>(*src) & 0xC0) == 0x80);
        }
    }
    iconv_close(cd);
    return out;
}

Encoding reportEncoding() {
    return gEncoding;
}

void installPlatform(Encoding encoding) {
    gEncoding = encoding;
    setTextEncoder(&encodeHook);
}

void setMpiRunning(bool running) {
    gMpiRunning = running;
}

std::string inFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool isTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

}  // namespace sheetnest
