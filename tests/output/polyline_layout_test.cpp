// The drawing of closed polylines: every loop one closed LWPOLYLINE on its layer, the loops as
// drawn moved by the part's transform with their bulges, unplaced parts left out, the unit in the
// header only when it is known.
#include "output/polyline_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace sheetnest {
namespace {

struct Group {
    int code;
    std::string value;
};

std::vector<Group> groupsOf(const std::string& text) {
    std::vector<Group> out;
    std::istringstream in(text);
    std::string code;
    std::string value;
    while (std::getline(in, code) && std::getline(in, value))
        out.push_back({std::stoi(code), value});
    return out;
}

struct Polyline {
    std::string layer;
    int flags = 0;
    int count = 0;
    std::vector<double> x, y, bulge;
};

// The LWPOLYLINEs of a drawing, each bulge 0 unless a 42 follows its vertex.
std::vector<Polyline> polylinesOf(const std::string& text) {
    std::vector<Polyline> out;
    Polyline* current = nullptr;
    for (const Group& g : groupsOf(text)) {
        if (g.code == 0) {
            current = nullptr;
            if (g.value == "LWPOLYLINE") current = &out.emplace_back();
            continue;
        }
        if (current == nullptr) continue;
        if (g.code == 8) current->layer = g.value;
        if (g.code == 70) current->flags = std::stoi(g.value);
        if (g.code == 90) current->count = std::stoi(g.value);
        if (g.code == 10) {
            current->x.push_back(std::stod(g.value));
            current->bulge.push_back(0);
        }
        if (g.code == 20) current->y.push_back(std::stod(g.value));
        if (g.code == 42) current->bulge.back() = std::stod(g.value);
    }
    return out;
}

Polygon square(double x0, double y0, double side) {
    Polygon p;
    const Point pts[] = {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
    p.setPoints(4, pts);
    return p;
}

PlacementRecord record() {
    PlacementRecord r;
    r.sheetLength = 100;
    r.sheetWidth = 50;
    // A part read from a drawing: a 10 x 10 square whose right side is a half circle outwards,
    // with a round hole of two half circles, turned by 90 degrees and moved by (30, 5).
    auto shape = std::make_shared<DrawnShape>();
    shape->outline = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {0, 1, 0, 0}};
    shape->holes.push_back({{{3, 5}, {7, 5}}, {1, 1}});
    PlacedPart drawn;
    drawn.placed = true;
    drawn.rotation = 90;
    drawn.dx = 30;
    drawn.dy = 5;
    drawn.outline = square(20, 5, 10);  // the nested polygon is not what is drawn here
    drawn.drawn = shape;
    drawn.label.setText("Knob");
    drawn.label.height = 2;
    r.parts.push_back(drawn);
    // A part of a part file, with one hole.
    PlacedPart plain;
    plain.placed = true;
    plain.outline = square(50, 0, 4);
    plain.holes.push_back(square(51, 1, 1));
    r.parts.push_back(plain);
    // Off the sheet: not drawn.
    PlacedPart waiting;
    waiting.outline = square(200, 0, 4);
    waiting.label.setText("Waiting");
    r.parts.push_back(waiting);
    return r;
}

TEST(PolylineLayoutTest, EveryLoopOneClosedPolylineOnItsLayer) {
    const std::vector<Polyline> lines = polylinesOf(polylineLayoutDrawing(record()));
    ASSERT_EQ(lines.size(), 5u);
    const char* layers[] = {"SHEET", "OUTER", "INNER", "OUTER", "INNER"};
    const int counts[] = {4, 4, 2, 4, 4};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].layer, layers[i]);
        EXPECT_EQ(lines[i].flags & 1, 1);
        EXPECT_EQ(lines[i].count, counts[i]);
        EXPECT_EQ(lines[i].x.size(), static_cast<std::size_t>(counts[i]));
        EXPECT_EQ(lines[i].y.size(), static_cast<std::size_t>(counts[i]));
    }
    EXPECT_EQ(lines[0].x, (std::vector<double>{0, 100, 100, 0}));
    EXPECT_EQ(lines[0].y, (std::vector<double>{0, 0, 50, 50}));
    EXPECT_EQ(lines[3].x, (std::vector<double>{50, 54, 54, 50}));
    EXPECT_EQ(lines[3].bulge, (std::vector<double>{0, 0, 0, 0}));
}

TEST(PolylineLayoutTest, DrawnLoopsTurnAndMoveWithThePartAndKeepTheirBulges) {
    const std::vector<Polyline> lines = polylinesOf(polylineLayoutDrawing(record()));
    ASSERT_EQ(lines.size(), 5u);
    // (x, y) -> (-y + 30, x + 5)
    const double outerX[] = {30, 30, 20, 20};
    const double outerY[] = {5, 15, 15, 5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(lines[1].x[i], outerX[i], 1e-12);
        EXPECT_NEAR(lines[1].y[i], outerY[i], 1e-12);
    }
    EXPECT_EQ(lines[1].bulge, (std::vector<double>{0, 1, 0, 0}));
    EXPECT_NEAR(lines[2].x[0], 25, 1e-12);
    EXPECT_NEAR(lines[2].y[0], 8, 1e-12);
    EXPECT_NEAR(lines[2].x[1], 25, 1e-12);
    EXPECT_NEAR(lines[2].y[1], 12, 1e-12);
    EXPECT_EQ(lines[2].bulge, (std::vector<double>{1, 1}));
}

TEST(PolylineLayoutTest, HeaderNamesTheVersionAndTheUnitWhenKnown) {
    struct Case {
        std::optional<LengthUnit> unit;
        const char* insunits;  // "" = none
    };
    const Case cases[] = {{std::nullopt, ""},
                          {LengthUnit::kMillimetre, "4"},
                          {LengthUnit::kCentimetre, "5"},
                          {LengthUnit::kMetre, "6"},
                          {LengthUnit::kInch, "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.insunits);
        const std::vector<Group> groups = groupsOf(polylineLayoutDrawing(record(), c.unit));
        std::string acadver;
        std::string insunits;
        std::vector<std::string> layers;
        std::vector<std::string> texts;
        for (std::size_t i = 0; i + 1 < groups.size(); ++i) {
            if (groups[i].code == 9 && groups[i].value == "$ACADVER") acadver = groups[i + 1].value;
            if (groups[i].code == 9 && groups[i].value == "$INSUNITS") {
                insunits = groups[i + 1].value;
            }
            if (groups[i].code == 0 && groups[i].value == "LAYER") {
                for (std::size_t k = i + 1; k < groups.size() && groups[k].code != 0; ++k)
                    if (groups[k].code == 2) layers.push_back(groups[k].value);
            }
            if (groups[i].code == 1 && groups[i].value != "AC1015")
                texts.push_back(groups[i].value);
        }
        EXPECT_EQ(acadver, "AC1015");
        EXPECT_EQ(insunits, c.insunits);
        EXPECT_EQ(layers, (std::vector<std::string>{"0", "SHEET", "OUTER", "INNER", "LABEL"}));
        EXPECT_EQ(texts, (std::vector<std::string>{"Knob"}));  // the waiting part is left out
        EXPECT_EQ(groups.back().value, "EOF");
    }
}

}  // namespace
}  // namespace sheetnest
