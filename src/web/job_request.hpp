// A job as the API receives it (uploaded files and an options object) turned into the files of
// its folder and the command line of the program that runs it.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace sheetnest::web {

// A request the API refuses with 400 and this message.
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct UploadedFile {
    std::string name;
    std::string content;
};

// What the uploaded files are.
enum class FileKind { Drawing, PartList, PartFile, Unknown };
FileKind fileKind(const UploadedFile& file);

struct JobLayout {
    std::string folder;  // the job's folder (absolute)
    std::string inputs() const { return folder + "/inputs"; }
};

// Writes the uploaded files into the job's inputs folder (each name checked by uploadNameFault,
// created anew, never through a link), and the part list or stock file the options call for.
// Returns the arguments of the program after its name. Throws BadRequest.
std::vector<std::string> prepareJob(const JobLayout& job, const std::vector<UploadedFile>& files,
                                    const nlohmann::json& options);

// The files for listing the parts of `files` (--list-parts) in `folder`, and the arguments.
std::vector<std::string> prepareListing(const std::string& folder,
                                        const std::vector<UploadedFile>& files,
                                        const nlohmann::json& options, const std::string& output);

// A number as the program's command line reads it: plain decimal digits, no exponent.
std::string decimalText(double value);

}  // namespace sheetnest::web
