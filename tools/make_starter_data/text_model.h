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
};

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
