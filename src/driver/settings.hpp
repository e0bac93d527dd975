// The settings of one run, filled from the command line in one place. Every default is the value
// of the program's default mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "driver/platform.hpp"
#include "geometry/messages.hpp"
#include "job/drawing_options.hpp"

namespace sheetnest {

enum class SearchStrategy { Orders, Strip };

struct Settings {
    std::string folder;           // folder of the fixed file names; "" = the current directory
    std::string input;            // part file; "" = <folder>/SHAPES0.txt
    std::string list;             // part list file; when set it is read instead of the part file
    std::string log;              // "" = <folder>/Log.txt
    std::string layout;           // "" = <folder>/Layout.dxf
    std::string svg;              // "" = no picture
    std::string json;             // "" = no result file
    std::string stock;            // "" = the part file's sheet
    std::int32_t sheets = 0;      // sheets of the part file's size; 0 = not given (one, or none
                                  // besides the stock)
    bool sheetsAsNeeded = false;  // --sheets auto
    std::int32_t iterations = 50;
    std::int32_t neighbours = 10;
    std::int32_t rotations = 1;
    double step = 0.5;
    double spacing = 0.0;              // least distance between parts
    double margin = 0.0;               // least distance from parts to the sheet edges
    std::optional<Encoding> encoding;  // unset = from the locale
    Language language = Language::Zh;  // of every text for people
    // --units, --arc-tolerance, --join-tolerance, --layers, --ignore-layers
    DrawingOptions drawing;
    bool polylineLayout = false;  // --layout-format polylines
    // The progress line on standard error; unset = when standard error is a terminal.
    std::optional<bool> progress;
    bool quiet = false;  // the console leaves out the line of each neighbour order
    // The search: the order search, or the strip compaction search with its budget and seed.
    SearchStrategy search = SearchStrategy::Orders;
    std::optional<double> seconds;  // unset = 60 s, or no time limit when moves are given
    std::int64_t moves = 0;         // 0 = no move budget
    std::uint64_t seed = 1;
    std::int32_t team = 0;        // processes per chain of the strip search; 0 = by the count
    std::int32_t teamGroups = 0;  // groups of a team that split each pass's parts; 0 = none
    // For a program that runs sheetnest and watches it (the web app); "" = none.
    std::string progressFile;  // --progress-file: JSON lines of the search's progress
    std::string snapshot;      // --snapshot: the best layout so far as result JSON
    std::string polylineCopy;  // --polyline-layout: the layout also as polylines
    std::string listParts;     // --list-parts: only read the parts and write them as JSON
    bool help = false;
    bool version = false;

    std::string inputPath() const {
        return input.empty() ? inFolder(folder, "SHAPES0.txt") : input;
    }
    std::string logPath() const { return log.empty() ? inFolder(folder, "Log.txt") : log; }
    std::string layoutPath() const {
        return layout.empty() ? inFolder(folder, "Layout.dxf") : layout;
    }
};

struct ParsedSettings {
    Settings settings;
    std::string error;  // "" when the command line was good, else its message (errorText())
    Msg errorKey = Msg::CliUnknownOption;
    std::string errorValue;   // the value or option the message names first
    std::string errorOption;  // and second
    // Options given that this run does not use: those of the strip search without --search strip
    // (", "-joined, in the order given), and --input beside --list, which reads the parts.
    std::string stripOnlyIgnored;
    bool inputIgnored = false;
    // The message in the run's language and encoding.
    std::string errorText() const;
};

ParsedSettings parseSettings(int argc, char** argv);
std::string usageText();

}  // namespace sheetnest
