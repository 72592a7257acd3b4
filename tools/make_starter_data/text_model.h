#pragma once
// A small writer of unskinned text models (stages and shot models) and of the
// square PNG textures that go with them, shared by the stage and shot units.
//
// Meshes are built in the programs' axes; the writer negates z, as the files store
// it. Drawn faces are wound so that, after the import's z flip and corner reversal,
// their outward side faces the viewer. Every number is printed with fixed decimals,
// so each run writes the same bytes.
#include "starter.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace starter_model {

using P3 = Starter_point;

struct Face {
    std::array<int, 3> v;
    int material;                              // -1: none
    std::array<std::array<double, 2>, 3> uv;
    std::vector<uint32_t> colours;             // per corner, 0xAABBGGRR; empty: none
};

struct Mesh {
    std::vector<P3> vertices;                  // programs' axes
    std::vector<Face> faces;

    int add(P3 p);
    // A drawn triangle whose outward side points along out.
    void drawn(std::array<int, 3> v, int material, std::array<std::array<double, 2>, 3> uv, P3 out,
               std::vector<uint32_t> colours = {});
    // A quad a b c d (in order round its edge) as two drawn triangles, uv (0,0) at a.
    void drawn_quad(std::array<int, 4> q, int material, P3 out);
    // The same quad seen from both sides (flat shapes: fins, ribbons, sprites).
    void two_sided_quad(std::array<int, 4> q, int material, P3 normal);
    // A box from lo to hi with every face outward.
    void box(P3 lo, P3 hi, int material);
    // A marker triangle (not drawn) whose centre, the mean of its corners, is at.
    void marker(P3 at, int material);
    // An upright wall of a "bounds" object over the floor edge from vertex a to vertex
    // b, up to height: two triangles whose planes (corners in order) face along inward.
    void wall_over(int a, int b, double height, P3 inward, int material);
    // A level rectangle of a "bounds" object from (x0, z0) to (x1, z1) at height y: two
    // triangles wound as the floor sheet's (edge lines holding the inside, plane facing up).
    void level_rectangle(double x0, double z0, double x1, double z1, double y, int material);
};

// The edge of every starter stage. Its border walls rise BORDER_WALL_RISE above the
// stage's highest floor: higher than any starter machine climbs on a full boost gauge
// (a held jump and its float, then an air dash straight up until the gauge is spent,
// then the coast until gravity stops it: machine 02 gets highest, about 3450). Under
// the stage lies a kill floor KILL_FLOOR_DROP below its lowest floor, reaching
// KILL_FLOOR_REACH past the stage's edge on every side, so that a machine that still
// leaves the stage is lost instead of falling for ever.
constexpr double BORDER_WALL_RISE = 4000;
constexpr double KILL_FLOOR_DROP = 250;
constexpr double KILL_FLOOR_REACH = 800;

// A sheet of square floor cells: columns along x from x0, rows along z from z0, the
// height of each vertex given by height(z). Vertex (column, row) has the index
// row * (columns + 1) + column.
struct Floor_sheet {
    int columns, rows;
    double cell, x0, z0;
    double (*height)(double z);

    int vertex(int column, int row) const { return row * (columns + 1) + column; }
    // A mesh of the sheet's vertices only.
    Mesh vertices() const;
    // The two triangles of a cell, wound so that the floor test's edge lines hold their
    // inside (and, drawn, facing up).
    std::array<std::array<int, 3>, 2> cell_triangles(int column, int row) const;
    // The cell under a point, false outside the sheet.
    bool cell_at(double x, double z, int& column, int& row) const;
    // The four edges of a cell as side(a, b, out): vertex indices along the edge and the
    // direction pointing out of the cell.
    template <class Side>
    void cell_sides(int column, int row, Side&& side) const {
        const int a = vertex(column, row), b = vertex(column + 1, row);
        const int c = vertex(column + 1, row + 1), d = vertex(column, row + 1);
        side(a, b, P3{0, 0, -1});
        side(b, c, P3{1, 0, 0});
        side(c, d, P3{0, 0, 1});
        side(d, a, P3{-1, 0, 0});
    }
    // The outer edges of the sheet, one per cell, as side(a, b, out) like cell_sides.
    template <class Side>
    void border_sides(Side&& side) const {
        for (int column = 0; column < columns; ++column) {
            side(vertex(column, 0), vertex(column + 1, 0), P3{0, 0, -1});
            side(vertex(column + 1, rows), vertex(column, rows), P3{0, 0, 1});
        }
        for (int row = 0; row < rows; ++row) {
            side(vertex(columns, row), vertex(columns, row + 1), P3{1, 0, 0});
            side(vertex(0, row + 1), vertex(0, row), P3{-1, 0, 0});
        }
    }
    // The stage's border walls over every outer edge, up to height, facing the sheet,
    // and the kill floor at kill_y under the sheet and KILL_FLOOR_REACH past its edge.
    void enclose(Mesh& bounds, double height, double kill_y, int wall_material, int dead_material) const;
    // Every edge between a hazard cell (in_hazard(column, row) holds) and a cell of the
    // sheet outside the hazard, as edge(a, b, out) like cell_sides, out pointing away from
    // the hazard. The sheet's outer edges are not among them (the border walls have them).
    template <class In_hazard, class Edge>
    void hazard_edges(In_hazard&& in_hazard, Edge&& edge) const {
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                if (!in_hazard(column, row)) continue;
                cell_sides(column, row, [&](int a, int b, P3 out) {
                    const int c = column + static_cast<int>(out.x), r = row + static_cast<int>(out.z);
                    if (c >= 0 && c < columns && r >= 0 && r < rows && !in_hazard(c, r)) edge(a, b, out);
                });
            }
    }
    // The see-through fence round a hazard, for the "bounds" object: a "b_regions" wall up
    // to height over each hazard edge, facing away from the hazard, so that a machine
    // heading into the hazard meets it (a region holds machines back, while shots and the
    // line of sight pass it).
    template <class In_hazard>
    void fence(Mesh& bounds, In_hazard&& in_hazard, double height, int region_material) const {
        hazard_edges(in_hazard, [&](int a, int b, P3 out) { bounds.wall_over(a, b, height, out, region_material); });
    }
    // The barrier drawn where the fence stands: a low bar over each hazard edge, from the
    // floor up to bar_height, thick across and centred on the edge.
    template <class In_hazard>
    void barrier(Mesh& drawn, In_hazard&& in_hazard, double bar_height, double thick, int material) const {
        const Mesh corners = vertices();
        hazard_edges(in_hazard, [&](int a, int b, P3) {
            const P3 p = corners.vertices[static_cast<size_t>(a)], q = corners.vertices[static_cast<size_t>(b)];
            const double h = thick / 2, y = p.y < q.y ? p.y : q.y;
            const P3 lo{(p.x < q.x ? p.x : q.x) - h, y, (p.z < q.z ? p.z : q.z) - h};
            const P3 hi{(p.x < q.x ? q.x : p.x) + h, y + bar_height, (p.z < q.z ? q.z : p.z) + h};
            drawn.box(lo, hi, material);
        });
    }
};

struct Material {
    const char* name;
    double r, g, b, a;
    std::string texture;                       // empty for none
    bool vertex_colours = false;
};

// A whole text model: scene, materials and the objects in the order given.
std::string document_text(const std::vector<Material>& materials,
                          const std::vector<std::pair<std::string, Mesh>>& objects);

struct Rgb {
    int r, g, b;
};

// An opaque square PNG of size x size texels.
std::vector<uint8_t> png_of(int size, const std::function<Rgb(int x, int y)>& texel);

// A well-mixed 32-bit hash for texture grain.
uint32_t hash(uint32_t x);

// A spawn point or item place of a stage: the point and the material of its marker.
struct Spawn {
    P3 at;
    int material;
};

// The "startpos" marker object: one marker per spawn point.
Mesh startpos_mesh(const std::vector<Spawn>& spawns);

// A stage preview: size x size pixels over the square (left, bottom) to (left + span,
// bottom + span) of the x-z plane, north (+z) up. ground(x, z) gives the colour of a
// point and false where the stage has no floor (left transparent); every spawn point
// is a red dot of radius 60 units.
std::vector<uint8_t> stage_preview_png(int size, double left, double bottom, double span,
                                       const std::function<bool(double x, double z, Rgb& out)>& ground,
                                       const std::vector<Spawn>& spawns);

} // namespace starter_model
