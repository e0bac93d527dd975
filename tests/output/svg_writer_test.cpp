// The layout picture, read back by a small SVG reader of the test's own: which points each part's
// path fills under the fill rule it declares (winding and crossing counts of the test's own, not
// the writer's), where the names, captions, frame and scale bar are.
#include "output/svg_writer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "geometry/number_format.hpp"

namespace sheetnest {
namespace {

struct Element {
    std::string tag;
    std::map<std::string, std::string> attributes;
    std::string text;  // up to the first child or the end tag

    double number(const std::string& name) const {
        const auto it = attributes.find(name);
        EXPECT_NE(it, attributes.end()) << tag << " has no " << name;
        return it == attributes.end() ? 0.0 : std::strtod(it->second.c_str(), nullptr);
    }
};

std::vector<Element> elementsOf(const std::string& svg, const std::string& tag) {
    std::vector<Element> out;
    const std::regex open("<" + tag + "((?:\\s+[\\w:-]+=\"[^\"]*\")*)\\s*(/?)>([^<]*)");
    const std::regex attribute("([\\w:-]+)=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), open); it != std::sregex_iterator();
         ++it) {
        Element e;
        e.tag = tag;
        const std::string attributes = (*it)[1];
        for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), attribute);
             a != std::sregex_iterator(); ++a)
            e.attributes[(*a)[1]] = (*a)[2];
        if ((*it)[2] == "") e.text = (*it)[3];
        out.push_back(e);
    }
    return out;
}

using Loop = std::vector<Point>;

// The loops of a path of M, L and Z commands, in picture coordinates: its transform is
// "translate(a,b) scale(1,-1)" or none.
std::vector<Loop> loopsOf(const Element& path) {
    double a = 0;
    double b = 0;
    double flip = 1;
    const auto t = path.attributes.find("transform");
    if (t != path.attributes.end()) {
        std::smatch m;
        const std::regex form("translate\\(([^,]+),([^)]+)\\) scale\\(1,-1\\)");
        EXPECT_TRUE(std::regex_match(t->second, m, form)) << t->second;
        a = std::strtod(m.str(1).c_str(), nullptr);
        b = std::strtod(m.str(2).c_str(), nullptr);
        flip = -1;
    }
    std::vector<Loop> loops;
    const std::string d = path.attributes.at("d");
    const std::regex command("([MLZ])(?:([-0-9.e+]+),([-0-9.e+]+))?");
    for (auto it = std::sregex_iterator(d.begin(), d.end(), command); it != std::sregex_iterator();
         ++it) {
        const std::string c = (*it)[1];
        if (c == "Z") continue;
        if (c == "M") loops.emplace_back();
        const double x = std::strtod((*it)[2].str().c_str(), nullptr);
        const double y = std::strtod((*it)[3].str().c_str(), nullptr);
        loops.back().push_back(Point(a + x, b + flip * y));
    }
    return loops;
}

// Whether the path fills point p: its crossings to the right counted with their direction
// (nonzero, the SVG default) or without (evenodd).
bool fills(const Element& path, const Point& p) {
    int winding = 0;
    int crossings = 0;
    for (const Loop& loop : loopsOf(path)) {
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const Point& u = loop[i];
            const Point& v = loop[(i + 1) % loop.size()];
            if ((u.y <= p.y) == (v.y <= p.y)) continue;
            const double x = u.x + (p.y - u.y) * (v.x - u.x) / (v.y - u.y);
            if (x <= p.x) continue;
            ++crossings;
            winding += v.y > u.y ? 1 : -1;
        }
    }
    const auto rule = path.attributes.find("fill-rule");
    if (rule != path.attributes.end() && rule->second == "evenodd") return crossings % 2 == 1;
    return winding != 0;
}

Polygon loop(const std::vector<Point>& points) {
    Polygon p;
    p.setPoints(static_cast<std::int32_t>(points.size()), points.data());
    return p;
}

Polygon square(double x0, double y0, double x1, double y1, bool counterClockwise) {
    if (counterClockwise) return loop({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    return loop({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
}

PlacedPart partOf(const std::string& name, std::int32_t type, bool placed, Polygon outline,
                  std::vector<Polygon> holes) {
    PlacedPart p;
    p.name = name;
    p.type = type;
    p.placed = placed;
    p.outline = std::move(outline);
    p.holes = std::move(holes);
    p.label.text = name;
    p.label.x = p.outline.points[0].x;
    p.label.y = p.outline.points[0].y;
    return p;
}

// A 40 x 20 sheet: a plate whose two holes run one each way round (its outline counter-clockwise),
// a ring drawn clockwise with a hole the same way round, a tab inside one of the plate's holes,
// and a part that found no room.
PlacementRecord sampleRecord() {
    PlacementRecord r;
    r.sheetLength = 40;
    r.sheetWidth = 20;
    r.usedLength = 22;
    r.result.efficiency = 0.4321;
    r.parts.push_back(partOf("Plate", 0, true, square(0, 0, 10, 10, true),
                             {square(1, 1, 4, 4, true), square(5, 5, 9, 9, false)}));
    r.parts.push_back(
        partOf("Ring", 1, true, square(12, 0, 22, 10, false), {square(14, 2, 20, 8, false)}));
    r.parts.push_back(partOf("Tab", 2, true, square(6, 6, 8, 8, true), {}));
    r.parts.push_back(partOf("Spare", 2, false, square(100, 100, 130, 105, true), {}));
    return r;
}

struct Picture {
    std::string svg;
    std::map<std::string, Element> paths;  // by the part name in their title
    Element frame;
    // From the record's coordinates (y up) to the picture's, by the frame: its lower left corner
    // is the sheet's origin.
    Point at(double x, double y) const {
        return Point(frame.number("x") + x, frame.number("y") + frame.number("height") - y);
    }
};

Picture pictureOf(const PlacementRecord& record) {
    Picture p;
    p.svg = layoutPicture(record);
    // the title follows each path's opening tag
    const std::regex withTitle("(<path[^>]*>)<title>([^<]*)</title>");
    for (auto it = std::sregex_iterator(p.svg.begin(), p.svg.end(), withTitle);
         it != std::sregex_iterator(); ++it) {
        const std::string tag = (*it)[1];
        p.paths[(*it)[2]] = elementsOf(tag, "path").at(0);
    }
    for (const Element& rect : elementsOf(p.svg, "rect")) {
        if (rect.attributes.count("class") && rect.attributes.at("class") == "frame")
            p.frame = rect;
    }
    return p;
}

TEST(SvgPictureTest, HolesAreLeftOpenWhateverTheDirectionOfTheirLoops) {
    const Picture picture = pictureOf(sampleRecord());
    ASSERT_EQ(picture.paths.size(), 4u);
    struct Probe {
        std::string part;
        double x, y;
        bool filled;
    };
    const std::vector<Probe> probes = {
        {"Plate", 0.5, 0.5, true},   // material
        {"Plate", 2.5, 2.5, false},  // hole the same way round as the outline
        {"Plate", 5.5, 5.5, false},  // hole the other way round
        {"Plate", 7, 7, false},      // that hole, under the tab
        {"Plate", 4.5, 4.5, true},   // between the holes
        {"Plate", 11, 5, false},     // beside the plate
        {"Ring", 13, 5, true},       // material of a clockwise outline
        {"Ring", 17, 5, false},      // its clockwise hole
        {"Tab", 7, 7, true},        {"Tab", 5.5, 5.5, false},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(fills(picture.paths.at(p.part), picture.at(p.x, p.y)), p.filled)
            << p.part << " at " << p.x << "," << p.y;
    }
}

TEST(SvgPictureTest, FrameCaptionNamesUsedLengthAndScale) {
    const PlacementRecord record = sampleRecord();
    const Picture picture = pictureOf(record);
    EXPECT_EQ(picture.frame.number("width"), 40);
    EXPECT_EQ(picture.frame.number("height"), 20);

    // the caption of the sheet tells its length and efficiency as the closing report does; the
    // part left off is counted below
    std::vector<std::string> captions;
    for (const Element& t : elementsOf(picture.svg, "text")) {
        if (t.attributes.count("class") && t.attributes.at("class") == "caption")
            captions.push_back(t.text);
    }
    ASSERT_EQ(captions.size(), 2u);
    EXPECT_EQ(captions[0], "sheet 1 (40 x 20): length 22, efficiency 43.21%, 3 of 4 parts");
    EXPECT_EQ(captions[1], "not placed: 1 part");

    // each name on its own part's material, never on a hole or on a part lying in a hole
    std::map<std::string, Element> labels;
    for (const Element& t : elementsOf(picture.svg, "text")) {
        if (t.attributes.count("class") && t.attributes.at("class") == "label") labels[t.text] = t;
    }
    ASSERT_EQ(labels.size(), 4u);
    for (const auto& [name, label] : labels) {
        const Point at(label.number("x"), label.number("y"));
        EXPECT_GT(label.number("font-size"), 0) << name;
        for (const auto& [other, path] : picture.paths)
            EXPECT_EQ(fills(path, at), other == name) << name << " on " << other;
    }

    // the part left off lies below the frame, not on the sheet
    const double frameBottom = picture.frame.number("y") + picture.frame.number("height");
    for (const Loop& l : loopsOf(picture.paths.at("Spare"))) {
        for (const Point& p : l) {
            EXPECT_GT(p.y, frameBottom);
            EXPECT_GE(p.x, 0);
            EXPECT_LE(p.x, 40);
        }
    }

    // the used length marked across the sheet
    bool marked = false;
    for (const Element& line : elementsOf(picture.svg, "line")) {
        if (line.attributes.count("class") && line.attributes.at("class") == "used-length") {
            marked = true;
            EXPECT_EQ(line.number("x1"), 22);
            EXPECT_EQ(line.number("x2"), 22);
            EXPECT_LT(line.number("y1"), picture.frame.number("y"));
            EXPECT_GT(line.number("y2"), frameBottom);
        }
    }
    EXPECT_TRUE(marked);

    // a scale bar of 10 for a sheet 40 long, numbered at its ends
    std::vector<std::string> ends;
    for (const Element& t : elementsOf(picture.svg, "text")) {
        if (t.attributes.count("class") && t.attributes.at("class") == "scale-label")
            ends.push_back(t.text + "@" + formatG(t.number("x")));
    }
    EXPECT_EQ(ends, (std::vector<std::string>{"0@0", "10@10"}));
}

// Several sheets: a panel each, one below the other, every part in its own sheet's frame, each
// in the coordinates of its sheet; the layout's figures above them.
TEST(SvgPictureTest, APanelPerSheet) {
    PlacementRecord r;
    r.sheetLength = 60;
    r.sheetWidth = 30;
    r.usedLength = 8;
    r.result.efficiency = 0.25;
    r.sheets = {{60, 30, 10, 0.5, 150, 1}, {40, 20, 8, 0.125, 20, 1}};
    r.parts.push_back(partOf("Wide", 0, true, square(0, 0, 10, 15, true), {}));
    r.parts.back().sheet = 0;
    r.parts.push_back(partOf("Small", 1, true, square(4, 0, 8, 5, true), {}));
    r.parts.back().sheet = 1;
    r.parts.push_back(partOf("Spare", 1, false, square(0, 0, 70, 5, true), {}));
    const std::string svg = layoutPicture(r);

    std::vector<Element> frames;
    for (const Element& rect : elementsOf(svg, "rect")) {
        if (rect.attributes.count("class") && rect.attributes.at("class") == "frame")
            frames.push_back(rect);
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].number("width"), 60);
    EXPECT_EQ(frames[0].number("height"), 30);
    EXPECT_EQ(frames[1].number("width"), 40);
    EXPECT_EQ(frames[1].number("height"), 20);
    EXPECT_EQ(frames[0].number("x"), frames[1].number("x"));
    EXPECT_GT(frames[1].number("y"), frames[0].number("y") + 30);

    std::vector<std::string> captions;
    for (const Element& t : elementsOf(svg, "text")) {
        if (t.attributes.count("class") && t.attributes.at("class") == "caption")
            captions.push_back(t.text);
    }
    EXPECT_EQ(captions,
              (std::vector<std::string>{
                  "2 sheets: length 8 on the last, efficiency 25%, 2 of 3 parts",
                  "sheet 1 (60 x 30): length 10, efficiency 50%, 1 part",
                  "sheet 2 (40 x 20): length 8, efficiency 12.5%, 1 part", "not placed: 1 part"}));

    // each part's corners at the same place in its own sheet's frame
    const std::regex withTitle("(<path[^>]*>)<title>([^<]*)</title>");
    std::map<std::string, Element> paths;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), withTitle);
         it != std::sregex_iterator(); ++it)
        paths[(*it)[2]] = elementsOf((*it)[1], "path").at(0);
    ASSERT_EQ(paths.size(), 3u);
    const auto bottomLeftIn = [](const Element& frame, double x, double y) {
        return Point(frame.number("x") + x, frame.number("y") + frame.number("height") - y);
    };
    const std::vector<std::pair<std::string, std::size_t>> onSheet = {{"Wide", 0}, {"Small", 1}};
    for (const auto& [name, sheet] : onSheet) {
        const PlacedPart& part = r.parts[sheet];
        const Loop drawn = loopsOf(paths.at(name)).at(0);
        ASSERT_EQ(drawn.size(), part.outline.points.size()) << name;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const Point want =
                bottomLeftIn(frames[sheet], part.outline.points[i].x, part.outline.points[i].y);
            EXPECT_EQ(drawn[i].x, want.x) << name << " " << i;
            EXPECT_EQ(drawn[i].y, want.y) << name << " " << i;
        }
    }
    // the part left off, longer than every sheet, below the last one
    const Loop spare = loopsOf(paths.at("Spare")).at(0);
    for (const Point& p : spare)
        EXPECT_GT(p.y, frames[1].number("y") + 20);
}

TEST(SvgPictureTest, NamesAreEscapedAndAPictureWithoutPartsStillHasItsFrame) {
    PlacementRecord record;
    record.sheetLength = 60;
    record.sheetWidth = 30;
    record.parts.push_back(partOf("A<&>\"B", 0, true, square(0, 0, 30, 10, true), {}));
    const std::string svg = layoutPicture(record);
    EXPECT_NE(svg.find(">A&lt;&amp;&gt;&quot;B<"), std::string::npos);
    EXPECT_EQ(svg.find("A<&"), std::string::npos);

    PlacementRecord empty;
    empty.sheetLength = 60;
    empty.sheetWidth = 30;
    const Picture picture = pictureOf(empty);
    EXPECT_EQ(picture.paths.size(), 0u);
    EXPECT_EQ(picture.frame.number("width"), 60);
    EXPECT_NE(picture.svg.find("length 0, efficiency 0%, 0 of 0 parts"), std::string::npos);
}

TEST(SvgPictureTest, ScaleBarLengthsAreRoundNumbers) {
    const std::vector<std::pair<double, double>> cases = {
        {60, 10},     {40, 10},    {25, 5},     {8, 2},     {4, 1},         {100, 20}, {1000, 200},
        {4000, 1000}, {3999, 500}, {0.3, 0.05}, {0.4, 0.1}, {1e-3, 0.0002}, {0, 0},    {-5, 0},
    };
    for (const auto& [span, length] : cases)
        EXPECT_DOUBLE_EQ(scaleBarLength(span), length) << span;
}

}  // namespace
}  // namespace sheetnest
