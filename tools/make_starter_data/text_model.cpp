/*
 * Builds triangle meshes in memory, turns them into the text of a model file, and makes the PNG
 * images that go with it. Shapes are reduced to vertices and index triples, and faces refer to
 * vertices by position, so vertices may be appended but not removed or reordered once a face uses
 * them. Winding is settled while a face is built, in unflipped axes; z is negated only when the
 * text is written. The image functions share no state with the meshes and take their colours from
 * callbacks.
 */
#include "text_model.h"

#include "data/image.h"

#include <utility>

namespace starter_model {

// Returns the new vertex's index. Equal points are not merged, so each call makes a new vertex.
int Mesh::add(P3 p) {
    vertices.push_back(p);
    return static_cast<int>(vertices.size()) - 1;
}

void Mesh::drawn(std::array<int, 3> v, int material, std::array<std::array<double, 2>, 3> uv, P3 out,
                 std::vector<uint32_t> colours) {
    // The importer takes corners 2, 1, 0; its outward normal is (c0 - c2) x (c1 - c2).
    const P3 n = cross(vertices[static_cast<size_t>(v[0])] - vertices[static_cast<size_t>(v[2])],
                       vertices[static_cast<size_t>(v[1])] - vertices[static_cast<size_t>(v[2])]);
    // Swapping the last two corners reverses the normal. With c0 = (1,0,0), c1 = (0,1,0) and c2 at
    // the origin it is (0,0,1); if out is (0,0,-1) the swap turns it round. UVs and colours must
    // move with their corners. A zero dot product keeps the order given.
    if (dot(n, out) < 0) {
        std::swap(v[1], v[2]);
        std::swap(uv[1], uv[2]);
        if (colours.size() == 3) std::swap(colours[1], colours[2]);
    }
    faces.push_back({v, material, uv, std::move(colours)});
}

void Mesh::drawn_quad(std::array<int, 4> q, int material, P3 out) {
    drawn({q[0], q[1], q[2]}, material, {{{0, 0}, {1, 0}, {1, 1}}}, out);
    drawn({q[0], q[2], q[3]}, material, {{{0, 0}, {1, 1}, {0, 1}}}, out);
}

// Both sides share the same four vertices. Listing the corners backwards swaps u and v on the
// back: q[1] has (1,0) in front and (0,1) behind.
void Mesh::two_sided_quad(std::array<int, 4> q, int material, P3 normal) {
    drawn_quad(q, material, normal);
    drawn_quad({q[0], q[3], q[2], q[1]}, material, {-normal.x, -normal.y, -normal.z});
}

void Mesh::box(P3 lo, P3 hi, int material) {
    const P3 centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    int c[8];
    // Bits 0, 1 and 2 of i choose hi over lo for x, y and z, so corner 5 is (hi.x, lo.y, hi.z).
    // Neighbours in each row of quads differ in one bit, which keeps the corners in order round
    // the edge.
    for (int i = 0; i < 8; ++i) c[i] = add({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
    static const int quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        P3 mid{0, 0, 0};
        for (int k : q) {
            const P3& p = vertices[static_cast<size_t>(c[k])];
            mid = {mid.x + p.x / 4, mid.y + p.y / 4, mid.z + p.z / 4};
        }
        // The direction from the box's centre to the face's centre points outward, so the table
        // needs no consistent winding.
        drawn_quad({c[q[0]], c[q[1]], c[q[2]], c[q[3]]}, material, mid - centre);
    }
}

void Mesh::marker(P3 at, int material) {
    // The offsets cancel: -30 + 30 + 0 in x and -15 - 15 + 30 in z, which keeps the mean of the
    // corners at the given point.
    const int a = add({at.x - 30, at.y, at.z - 15});
    const int b = add({at.x + 30, at.y, at.z - 15});
    const int c = add({at.x, at.y, at.z + 30});
    faces.push_back({{a, b, c}, material, {}, {}});
}

void Mesh::wall_over(int a, int b, double height, P3 inward, int material) {
    // Copied rather than referenced, because add may reallocate the vertex array. The height is an
    // absolute y, not a distance above the edge.
    const P3 pa = vertices[static_cast<size_t>(a)], pb = vertices[static_cast<size_t>(b)];
    const int ta = add({pa.x, height, pa.z}), tb = add({pb.x, height, pb.z});
    for (std::array<int, 3> v : {std::array<int, 3>{a, b, tb}, std::array<int, 3>{a, tb, ta}}) {
        const P3 n = cross(vertices[static_cast<size_t>(v[1])] - vertices[static_cast<size_t>(v[0])],
                           vertices[static_cast<size_t>(v[2])] - vertices[static_cast<size_t>(v[0])]);
        if (dot(n, inward) < 0) std::swap(v[1], v[2]);
        faces.push_back({v, material, {}, {}});
    }
}

Mesh Floor_sheet::vertices() const {
    Mesh m;
    // Row by row, with one more vertex than cells each way, to match the numbering in vertex().
    // Two columns and one row give six vertices.
    for (int row = 0; row <= rows; ++row)
        for (int column = 0; column <= columns; ++column) {
            const double z = z0 + row * cell;
            m.add({x0 + column * cell, height(z), z});
        }
    return m;
}

std::array<std::array<int, 3>, 2> Floor_sheet::cell_triangles(int column, int row) const {
    const int a = vertex(column, row), b = vertex(column + 1, row);
    const int c = vertex(column + 1, row + 1), d = vertex(column, row + 1);
    // Both triangles share the diagonal from a to c. On a level cell their normals, taken as in
    // drawn, point to +y.
    return {{{a, c, b}, {a, d, c}}};
}

bool Floor_sheet::cell_at(double x, double z, int& column, int& row) const {
    // Needed before the casts, which truncate toward zero: a point half a cell before x0 would
    // otherwise land in column 0. The far edges are outside: with x0 = 0, cell = 100 and four
    // columns, x = 399 gives column 3 and x = 400 fails. The outputs may have been written even
    // when the result is false.
    if (x < x0 || z < z0) return false;
    column = static_cast<int>((x - x0) / cell);
    row = static_cast<int>((z - z0) / cell);
    return column < columns && row < rows;
}

Mesh startpos_mesh(const std::vector<Spawn>& spawns) {
    Mesh m;
    for (const Spawn& s : spawns) m.marker(s.at, s.material);
    return m;
}

namespace {

// One opaque pixel of an RGBA image.
void put_pixel(std::vector<uint8_t>& rgba, int width, int x, int y, Rgb c) {
    // Rows are stored top to bottom at four bytes a pixel: at width 64, pixel (2, 1) starts at
    // byte 264. The caller keeps x and y inside the image.
    uint8_t* p = &rgba[static_cast<size_t>((y * width + x) * 4)];
    p[0] = static_cast<uint8_t>(c.r);
    p[1] = static_cast<uint8_t>(c.g);
    p[2] = static_cast<uint8_t>(c.b);
    p[3] = 255;
}

std::string object_text(const std::string& name, const Mesh& mesh) {
    std::string text = starter_format("Object \"%s\" {\r\n\tvisible 15\r\n\tlocking 0\r\n\tshading 1\r\n\tfacet 59.5\r\n"
                                      "\tcolor_type 0\r\n\tvertex %zu {\r\n",
                                      name.c_str(), mesh.vertices.size());
    // Adding 0.0 turns the negative zero made by negating z = 0 into plain zero, so it prints
    // without a minus sign.
    for (const P3& p : mesh.vertices) text += starter_format("\t\t%.4f %.4f %.4f\r\n", p.x, p.y, -p.z + 0.0);
    text += starter_format("\t}\r\n\tface %zu {\r\n", mesh.faces.size());
    for (const Face& f : mesh.faces) {
        text += starter_format("\t\t3 V(%d %d %d)", f.v[0], f.v[1], f.v[2]);
        // A negative material leaves out the M field, while UVs are written even for markers and
        // walls, whose values are all zero.
        if (f.material >= 0) text += starter_format(" M(%d)", f.material);
        text += starter_format(" UV(%.5f %.5f %.5f %.5f %.5f %.5f)", f.uv[0][0], f.uv[0][1], f.uv[1][0], f.uv[1][1],
                               f.uv[2][0], f.uv[2][1]);
        if (f.colours.size() == 3) text += starter_format(" COL(%u %u %u)", f.colours[0], f.colours[1], f.colours[2]);
        text += "\r\n";
    }
    return text + "\t}\r\n}\r\n";
}

} // namespace

std::string document_text(const std::vector<Material>& materials,
                          const std::vector<std::pair<std::string, Mesh>>& objects) {
    std::string text = "QUORVANE text model\r\nFormat Text Ver 1.0\r\n\r\n"
                       "Scene {\r\n\tpos 0.0000 1200.0000 3000.0000\r\n\tlookat 0.0000 0.0000 0.0000\r\n"
                       "\thead 0.0000\r\n\tpich 0.5000\r\n\tortho 0\r\n\tzoom2 5.0000\r\n\tamb 0.250 0.250 0.250\r\n}\r\n";
    text += starter_format("Material %zu {\r\n", materials.size());
    for (const Material& m : materials) {
        text += starter_format("\t\"%s\"", m.name);
        if (m.vertex_colours) text += " vcol(1)";
        text += starter_format(" col(%.3f %.3f %.3f %.3f) dif(0.800) amb(0.600) emi(0.000) spc(0.000) power(5.00)", m.r,
                               m.g, m.b, m.a);
        if (!m.texture.empty()) text += starter_format(" tex(\"%s\")", m.texture.c_str());
        text += "\r\n";
    }
    text += "}\r\n";
    // Objects follow the material block, and each numbers its vertices from 0, so a mesh's indices
    // can be written unchanged.
    for (const auto& [name, mesh] : objects) text += object_text(name, mesh);
    return text + "Eof\r\n";
}

std::vector<uint8_t> png_of(int size, const std::function<Rgb(int x, int y)>& texel) {
    std::vector<uint8_t> rgba(static_cast<size_t>(size * size * 4));
    // The callback runs once per texel, left to right and then down, so one that keeps state sees
    // a fixed order.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) put_pixel(rgba, size, x, y, texel(x, y));
    return qv::encode_png_rgba(size, size, rgba.data());
}

// Each step can be undone (the multipliers are odd), so different inputs never collide. Zero maps
// to zero.
uint32_t hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return x ^ (x >> 16);
}

std::vector<uint8_t> stage_preview_png(int size, double left, double bottom, double span,
                                       const std::function<bool(double x, double z, Rgb& out)>& ground,
                                       const std::vector<Spawn>& spawns) {
    const double scale = span / size;
    // The zero fill matters: pixels skipped below keep alpha 0.
    std::vector<uint8_t> rgba(static_cast<size_t>(size * size * 4), 0);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            // Samples at pixel centres. With left = bottom = 0, span 1000 and size 100, the first
            // pixel is x = 5, z = 995.
            const double x = left + (px + 0.5) * scale;
            const double z = bottom + span - (py + 0.5) * scale;   // north up
            Rgb c{0, 0, 0};
            if (!ground(x, z, c)) continue;                       // transparent outside
            // Compares squared distances in x and z only, ignoring height. Dots replace the ground
            // colour, but are cut off where there is no floor, since those pixels were already
            // skipped.
            for (const Spawn& s : spawns)
                if ((s.at.x - x) * (s.at.x - x) + (s.at.z - z) * (s.at.z - z) < 60 * 60) c = {255, 60, 40};
            put_pixel(rgba, size, px, py, c);
        }
    return qv::encode_png_rgba(size, size, rgba.data());
}

} // namespace starter_model
