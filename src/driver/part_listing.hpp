// The parts a job's files give, without nesting them: for a program that shows them before a run
// (the web app's parts table). Each drawing of a part list is read on its own, so a drawing that
// fails is listed with the reader's message and the others still are.
#pragma once

#include <string>

#include "driver/settings.hpp"

namespace sheetnest {

// The listing of --list (each drawing) or else of the part file, as JSON:
// {"drawings": [{"file", "count", "error", "parts": [{"name", "area", "outline", "holes"}]}],
//  "sheet": {"length", "width"} of the file's header, "error": the message when the list or part
//  file itself cannot be read (then "sheet" is null), else null}.
std::string partListing(const Settings& settings);

}  // namespace sheetnest
