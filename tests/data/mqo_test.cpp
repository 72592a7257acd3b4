// The text model reader: records as written, the reader's quirks that files rely
// on, the import conversions, and hostile documents refused with one line.
#include "data/model/mqo.h"

#include "data_test_util.h"

#include <gtest/gtest.h>

#include <functional>

using data_test::console_of;
using data_test::line_count;

namespace {

// The text put in front of each body by parsed() and by the load test, so a body in the tables
// starts at the third line of its document.
const char* const HEADER = "model\nFormat Text Ver 1.0\n";

// Reads header plus body from memory, with no file involved. It uses EXPECT_TRUE because
// ASSERT_TRUE returns without a value and so does not compile in a function that returns mqo; a
// text that fails to load is recorded as a failure and the parse still runs.
mqo parsed(const std::string& body) {
    mqo m;
    Text_lines lines;
    EXPECT_TRUE(lines.assign_text(HEADER + body, "test"));
    mqo_parse_lines(lines, m);
    return m;
}

} // namespace

// One document holds a scene, two materials and an object, and each field is compared exactly.
// Values such as 0.2 and 0.3 have no exact binary form, so they match only if the reader rounds to
// the same float as the compiler does for the literal.
TEST(Mqo, RecordsHoldTheValuesAsWritten) {
    const mqo m = parsed("Scene {\n pos 1 2 3\n lookat 4 5 6\n head 0.5\n pich -0.25\n ortho 1\n zoom2 7\n"
                         " amb 0.1 0.2 0.3\n}\n"
                         "Material 2 {\n"
                         "\t\"red\" col(1.000 0.000 0.000 0.500) dif(0.8) tex(\"red.png\")\n"
                         "\t\"lit\" shader(3) col(0.1 0.2 0.3 0.4) vcol(1)\n"
                         "}\n"
                         "Object \"box\" {\n visible 15\n locking 1\n shading 1\n facet 59.5\n color_type 2\n"
                         " vertex 3 {\n  1 2 3\n  4 5 6\n  -7 8.5 -9\n }\n"
                         " face 1 {\n  3 V(0 1 2) M(1) UV(0 0.5 1 0.5 1 1) COL(4294967295 255 -1)\n }\n"
                         "}\nEof\n");
    // ASSERT rather than EXPECT, because the lines below dereference scene and must not run when
    // it is unset.
    ASSERT_TRUE(m.scene);
    EXPECT_EQ(m.scene->pos[2], 3.0f);
    EXPECT_EQ(m.scene->lookat[0], 4.0f);
    EXPECT_EQ(m.scene->head, 0.5f);
    EXPECT_EQ(m.scene->pich, -0.25f);
    EXPECT_TRUE(m.scene->ortho);
    EXPECT_EQ(m.scene->zoom2, 7.0f);
    EXPECT_EQ(m.scene->amb[1], 0.2f);

    ASSERT_EQ(m.materials.size(), 2u);
    EXPECT_EQ(m.materials[0].name, "red");
    EXPECT_EQ(m.materials[0].tex, "red.png");
    EXPECT_EQ(m.materials[0].col[0], 1.0f);
    EXPECT_EQ(m.materials[0].col[3], 0.5f);
    // The "red" line has no vcol(, so this is the value a material has when the file says nothing.
    EXPECT_EQ(m.materials[0].vcol, 0);
    EXPECT_EQ(m.materials[1].vcol, 1);
    EXPECT_EQ(m.materials[1].col[2], 0.3f);  // col( before vcol(: read

    // at() throws on a missing name, so the key is checked first and a lost object shows as a
    // plain test failure.
    ASSERT_EQ(m.objects.count("box"), 1u);
    const mqo::Object& o = m.objects.at("box");
    EXPECT_EQ(o.visible, 15);
    EXPECT_TRUE(o.locking);
    EXPECT_EQ(o.shading, 1);
    EXPECT_EQ(o.facet, 59.5f);
    EXPECT_EQ(o.color_type, 2);
    ASSERT_EQ(o.vertices.size(), 3u);
    // The z of -9 stays as written here; the sign changes later, in mqo_mesh_triangle.
    EXPECT_EQ(o.vertices[2], (Vec3{-7.0f, 8.5f, -9.0f}));  // no axis flipped by the reader
    ASSERT_EQ(o.faces.size(), 1u);
    const _MQOFACE& f = o.faces[0];
    EXPECT_EQ(f.vertex_indices, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(f.material_index, 1);
    // Six numbers make three pairs, (0, 0.5), (1, 0.5) and (1, 1), one for each corner in the
    // order of V(. The size is asserted first because uv[1] is read below.
    ASSERT_EQ(f.uv.size(), 3u);
    EXPECT_EQ(f.uv[1][0], 1.0f);
    EXPECT_EQ(f.uv[1][1], 0.5f);
    // Colours keep their 32 bits whether written unsigned or signed.
    EXPECT_EQ(f.colours, (std::vector<uint32_t>{0xFFFFFFFFu, 0xFFu, 0xFFFFFFFFu}));
}

// The reader's own rules, each shown by a small document.
TEST(Mqo, ReaderRules) {
    // One reader rule: the name is shown when a check fails, the body goes after the header, and
    // check looks at the parsed result.
    struct Rule {
        const char* name;
        const char* body;
        std::function<void(const mqo&)> check;
    };
    const Rule rules[] = {
        {"a later object of the same name replaces the earlier",
         "Object \"a\" {\n vertex 1 {\n 1 1 1\n }\n}\nObject \"a\" {\n vertex 2 {\n 2 2 2\n 3 3 3\n }\n}\n",
         [](const mqo& m) {
             ASSERT_EQ(m.objects.size(), 1u);
             EXPECT_EQ(m.objects.at("a").vertices.size(), 2u);
             // Numbering starts at 0 and counts the replaced object too: the first "a" took 0, so
             // the surviving one has 1 although it is the only entry.
             EXPECT_EQ(m.objects.at("a").file_order, 1);
         }},
        {"objects come back in byte order: x10 before x2",
         "Object \"x2\" {\n}\nObject \"x10\" {\n}\n",
         [](const mqo& m) {
             ASSERT_EQ(m.objects.size(), 2u);
             // Names compare byte by byte: after the common "x", '1' sorts before '2', so the
             // numeric order of the suffix plays no part. Code that needs the order of the
             // document has to go through objects_in_file_order().
             EXPECT_EQ(m.objects.begin()->first, "x10");
             const auto in_file = m.objects_in_file_order();
             EXPECT_EQ(in_file[0]->first, "x2");
             EXPECT_EQ(in_file[1]->first, "x10");
         }},
        {"a face chunk of two with three lines fills two",
         "Object \"o\" {\n vertex 3 {\n 0 0 0\n 1 0 0\n 0 1 0\n }\n face 2 {\n 3 V(0 1 2)\n 3 V(2 1 0)\n"
         " 3 V(1 2 0)\n }\n visible 7\n}\n",
         [](const mqo& m) {
             const mqo::Object& o = m.objects.at("o");
             ASSERT_EQ(o.faces.size(), 2u);
             // The second line starts with 2 and the surplus third with 1, so this value shows
             // that the third line did not overwrite the last face.
             EXPECT_EQ(o.faces[1].vertex_indices[0], 2);
             EXPECT_EQ(o.visible, 7);  // the chunk ended at its "}"
         }},
        {"five texture numbers give two pairs",
         "Object \"o\" {\n vertex 3 {\n 0 0 0\n 1 0 0\n 0 1 0\n }\n face 1 {\n 3 V(0 1 2) UV(1 2 3 4 5)\n }\n}\n",
         [](const mqo& m) { EXPECT_EQ(m.objects.at("o").faces[0].uv.size(), 2u); }},
        {"vcol( before col( leaves col unset",
         "Material 1 {\n \"m\" vcol(1) col(0.5 0.5 0.5 0.5)\n}\n",
         [](const mqo& m) {
             EXPECT_EQ(m.materials[0].vcol, 1);
             // The text gives 0.5 for all four numbers, while an unset colour has 0 in the first
             // place and 1 in the fourth, so a value that had been read could not pass for the
             // default. The letters "col(" also occur inside "vcol(", which is why the order of
             // the two matters.
             EXPECT_EQ(m.materials[0].col[0], 0.0f);
             EXPECT_EQ(m.materials[0].col[3], 1.0f);
         }},
        {"a material without tex( has no texture", "Material 1 {\n \"m\" col(1 1 1 1)\n}\n",
         [](const mqo& m) { EXPECT_TRUE(m.materials[0].tex.empty()); }},
        {"another sub-chunk is skipped; no vertex chunk, no points",
         "Object \"o\" {\n vertexattr {\n uvid {\n 1\n }\n }\n shading 1\n}\n",
         [](const mqo& m) {
             // "vertexattr" begins with the word "vertex" but must not be taken for that chunk. It
             // also nests a second pair of braces, and the shading value after it is read only if
             // the skip ends at the matching brace.
             EXPECT_TRUE(m.objects.at("o").vertices.empty());
             EXPECT_EQ(m.objects.at("o").shading, 1);
         }},
        {"a face without M( has material -1 and quads are kept",
         "Object \"o\" {\n vertex 4 {\n 0 0 0\n 1 0 0\n 1 1 0\n 0 1 0\n }\n face 1 {\n 4 V(0 1 2 3)\n }\n}\n",
         [](const mqo& m) {
             // -1 means that the face names no material, so it must not be used as an index into
             // materials.
             EXPECT_EQ(m.objects.at("o").faces[0].material_index, -1);
             EXPECT_EQ(m.objects.at("o").faces[0].vertex_indices.size(), 4u);
         }},
        {"materials may follow the objects that use them",
         "Object \"o\" {\n vertex 3 {\n 0 0 0\n 1 0 0\n 0 1 0\n }\n face 1 {\n 3 V(0 1 2) M(1)\n }\n}\n"
         "Material 2 {\n \"a\" col(1 1 1 1)\n \"b\" col(1 1 1 1)\n}\n",
         [](const mqo& m) { EXPECT_EQ(m.objects.at("o").faces.at(0).material_index, 1); }},
        {"faces naming a material the document lacks are kept as written",
         "Material 2 {\n \"a\" col(1 1 1 1)\n \"b\" col(1 1 1 1)\n}\n"
         "Object \"o\" {\n vertex 3 {\n 0 0 0\n 1 0 0\n 0 1 0\n }\n"
         " face 3 {\n 3 V(0 1 2) M(1)\n 3 V(0 1 2) M(7)\n 3 V(0 1 2) M(-3)\n }\n}\n"
         "Material 1 {\n \"c\" col(1 1 1 1)\n}\n",
         [](const mqo& m) {
             const mqo::Object& o = m.objects.at("o");
             ASSERT_EQ(o.faces.size(), 3u);
             EXPECT_EQ(m.materials.size(), 1u);  // the later chunk
             // The later Material chunk leaves one material, so index 0 is the only one that
             // exists and 1, 7 and -3 all point outside the list. The reader does not change them,
             // not even -3 to -1, so code that looks up a material has to check the range itself.
             EXPECT_EQ(o.faces[0].material_index, 1);
             EXPECT_EQ(o.faces[1].material_index, 7);
             EXPECT_EQ(o.faces[2].material_index, -3);
         }},
        {"the last Scene chunk is the scene", "Scene {\n head 1\n}\nScene {\n pich 2\n}\n",
         [](const mqo& m) {
             // The first chunk's head of 1 is gone: a new Scene chunk starts from the defaults and
             // is not merged with the one before.
             EXPECT_EQ(m.scene->head, 0.0f);
             EXPECT_EQ(m.scene->pich, 2.0f);
         }},
        {"a vertex line of the wrong shape leaves its point at zero and still takes its place",
         "Object \"o\" {\n vertex 2 {\n 1 2\n 4 5 6\n }\n}\n",
         [](const mqo& m) {
             // The line "1 2" lacks a number, yet the point keeps index 0. If it were dropped, "4
             // 5 6" would move to index 0 and faces would refer to the wrong points.
             EXPECT_EQ(m.objects.at("o").vertices[0], Vec3{});
             EXPECT_EQ(m.objects.at("o").vertices[1], (Vec3{4, 5, 6}));
         }},
    };
    for (const Rule& r : rules) {
        SCOPED_TRACE(r.name);
        // Parsing happens inside the capture, so a message from the reader lands in out. The empty
        // string expected below means that these rules are normal reading and are not reported.
        std::string out = console_of([&] { r.check(parsed(r.body)); });
        EXPECT_EQ(out, "");
    }
}

// Hostile documents: each is refused with exactly one line and leaves the rest of
// the document readable.
TEST(Mqo, HostileDocumentsAreRefusedWithOneLine) {
    // Appended to every case. If the reader lost count of the braces in a refused chunk, this
    // object would be swallowed or misread, and the loop below would notice.
    const char* const tail = "Object \"after\" {\n vertex 1 {\n 1 2 3\n }\n}\n";
    struct Hostile {
        const char* name;
        const char* body;
        std::function<void(const mqo&)> check;
    };
    const Hostile cases[] = {
        {"negative vertex count", "Object \"o\" {\n vertex -1 {\n 1 2 3\n }\n}\n",
         [](const mqo& m) { EXPECT_TRUE(m.objects.at("o").vertices.empty()); }},
        {"huge vertex count", "Object \"o\" {\n vertex 2000000000 {\n 1 2 3\n }\n}\n",
         [](const mqo& m) { EXPECT_TRUE(m.objects.at("o").vertices.empty()); }},
        {"count that is not a number", "Object \"o\" {\n face x {\n 3 V(0 0 0)\n }\n}\n",
         [](const mqo& m) { EXPECT_TRUE(m.objects.at("o").faces.empty()); }},
        {"huge material count", "Material 4294967295 {\n \"m\" col(1 1 1 1)\n}\n",
         [](const mqo& m) { EXPECT_TRUE(m.materials.empty()); }},
        // A refused face keeps its place with no corners and no material, so the faces
        // after it keep their numbers.
        {"face naming a vertex beyond the object",
         "Object \"o\" {\n vertex 3 {\n 0 0 0\n 1 0 0\n 0 1 0\n }\n face 2 {\n 3 V(0 1 3) M(0) UV(0 0 1 0 1 1)\n"
         " 3 V(0 1 2)\n }\n}\n",
         [](const mqo& m) {
             const auto& faces = m.objects.at("o").faces;
             ASSERT_EQ(faces.size(), 2u);
             EXPECT_TRUE(faces[0].vertex_indices.empty());
             // The face names vertex 3 where only 0 to 2 exist. Its M(0) and UV( are well formed
             // but are dropped with the corners, so no half-filled face remains.
             EXPECT_EQ(faces[0].material_index, -1);
             EXPECT_TRUE(faces[0].uv.empty());
             EXPECT_EQ(faces[1].vertex_indices, (std::vector<int32_t>{0, 1, 2}));
         }},
        {"face naming a negative vertex",
         "Object \"o\" {\n vertex 3 {\n 0 0 0\n 1 0 0\n 0 1 0\n }\n face 1 {\n 3 V(0 -1 2)\n }\n}\n",
         [](const mqo& m) {
             ASSERT_EQ(m.objects.at("o").faces.size(), 1u);
             EXPECT_TRUE(m.objects.at("o").faces[0].vertex_indices.empty());
         }},
        {"face whose vertex list does not read",
         "Object \"o\" {\n vertex 3 {\n 0 0 0\n 1 0 0\n 0 1 0\n }\n face 1 {\n 3 V(0 one 2)\n }\n}\n",
         [](const mqo& m) {
             ASSERT_EQ(m.objects.at("o").faces.size(), 1u);
             EXPECT_TRUE(m.objects.at("o").faces[0].vertex_indices.empty());
         }},
        {"vertex index beyond 32 bits",
         "Object \"o\" {\n vertex 3 {\n 0 0 0\n 1 0 0\n 0 1 0\n }\n face 1 {\n 3 V(0 4294967297 2)\n }\n}\n",
         [](const mqo& m) {
             // 4294967297 is 2 to the power 32 plus 1. Cut to 32 bits it would become 1, a valid
             // vertex here, so the face has to be refused before any narrowing.
             ASSERT_EQ(m.objects.at("o").faces.size(), 1u);
             EXPECT_TRUE(m.objects.at("o").faces[0].vertex_indices.empty());
         }},
        {"NaN coordinate", "Object \"o\" {\n vertex 1 {\n nan 2 3\n }\n}\n",
         [](const mqo& m) { EXPECT_EQ(m.objects.at("o").vertices[0], (Vec3{0, 2, 3})); }},
        {"infinite coordinate", "Object \"o\" {\n vertex 1 {\n 1 -inf 3\n }\n}\n",
         [](const mqo& m) { EXPECT_EQ(m.objects.at("o").vertices[0], (Vec3{1, 0, 3})); }},
        {"coordinate beyond the float range", "Object \"o\" {\n vertex 1 {\n 1 2 1e39\n }\n}\n",
         [](const mqo& m) { EXPECT_EQ(m.objects.at("o").vertices[0], (Vec3{1, 2, 0})); }},
        {"NaN texture coordinate drops the face's texture coordinates",
         "Object \"o\" {\n vertex 3 {\n 0 0 0\n 1 0 0\n 0 1 0\n }\n face 1 {\n 3 V(0 1 2) UV(0 0 NaN 0 1 1)\n }\n}\n",
         [](const mqo& m) { EXPECT_TRUE(m.objects.at("o").faces[0].uv.empty()); }},
        {"NaN material colour", "Material 1 {\n \"m\" col(1 nan 1 1)\n}\n",
         [](const mqo& m) {
             // Only the bad component becomes 0 and its neighbours are kept, as with vertex
             // coordinates. Texture coordinates differ: one bad number there empties the whole
             // list of the face.
             EXPECT_EQ(m.materials[0].col[0], 1.0f);
             EXPECT_EQ(m.materials[0].col[1], 0.0f);
         }},
    };
    for (const Hostile& h : cases) {
        SCOPED_TRACE(h.name);
        const std::string out = console_of([&] {
            // The std::string around the body is needed because two char pointers cannot be added.
            const mqo m = parsed(std::string(h.body) + tail);
            h.check(m);
            // A failing ASSERT leaves only this lambda, so the line count below is still checked.
            ASSERT_EQ(m.objects.count("after"), 1u);
            EXPECT_EQ(m.objects.at("after").vertices.at(0), (Vec3{1, 2, 3}));
        });
        // Zero lines would mean a silent refusal, and more than one would mean that the same fault
        // was reported again or that the tail raised a message.
        EXPECT_EQ(line_count(out), 1) << out;
    }
}

// Negating z mirrors the triangle and so reverses its winding; taking the corners backwards
// reverses it again. The z values 5, 6 and 7 differ so that each result can be traced: c[0] comes
// from vertex 2, (0, 1, 7), and becomes (0, 1, -7).
TEST(Mqo, MeshTriangleTakesCorners210WithZNegated) {
    const mqo m = parsed("Object \"t\" {\n vertex 3 {\n 0 0 5\n 1 0 6\n 0 1 7\n }\n"
                         " face 2 {\n 3 V(0 1 2)\n 4 V(0 1 2 0)\n }\n}\n");
    const mqo::Object& o = m.objects.at("t");
    Mqo_corner c[3];
    ASSERT_TRUE(mqo_mesh_triangle(o, o.faces[0], c));
    EXPECT_EQ(c[0].position, (Vec3{0, 1, -7}));
    EXPECT_EQ(c[1].position, (Vec3{1, 0, -6}));
    EXPECT_EQ(c[2].position, (Vec3{0, 0, -5}));
    // vertex_index is the place in the object's vertex list and corner the place within the face,
    // which is what finds the matching UV pair. They are equal here only because the face is V(0 1
    // 2).
    EXPECT_EQ(c[0].vertex_index, 2);
    EXPECT_EQ(c[0].corner, 2);
    EXPECT_EQ(c[2].corner, 0);
    EXPECT_FALSE(mqo_mesh_triangle(o, o.faces[1], c));  // not a triangle
    // Built by hand, because the reader empties a face with such an index. Vertex 3 does not exist
    // in this object, so mqo_mesh_triangle has to check the range itself.
    _MQOFACE foreign;
    foreign.vertex_indices = {0, 1, 3};
    EXPECT_FALSE(mqo_mesh_triangle(o, foreign, c));
}

// TEST_F uses the fixture's class name as the suite name, so the empty subclass gives the
// file-loading tests a suite of their own on top of the shared folder fixture.
class MqoLoad : public data_test::Temp_folder_test {};

TEST_F(MqoLoad, MessagesNameTheFileAndAMissingFileLeavesItEmpty) {
    // Each refusal of a count, whatever the reason, names the file.
    for (const char* count : {"-5", "2000000000"}) {
        SCOPED_TRACE(count);
        data_test::write_file("pack_d/bad.mqo",
                              std::string(HEADER) + "Object \"o\" {\n vertex " + count + " {\n 1 2 3\n }\n}\n");
        mqo m;
        // The load still returns true: a refused count costs the chunk its contents, not the whole
        // file.
        const std::string out = console_of([&] { EXPECT_TRUE(load_mqo(m, "pack", "bad.mqo")); });
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(out.rfind("pack:bad.mqo: ", 0), 0u) << out;
        EXPECT_NE(out.find("\"vertex\""), std::string::npos) << out;
        EXPECT_EQ(line_count(out), 1);
        EXPECT_TRUE(m.objects.at("o").vertices.empty());
    }
    mqo missing;
    // False is kept for a file that cannot be read, and the document passed in stays without
    // objects or scene.
    EXPECT_FALSE(load_mqo(missing, "pack", "none.mqo"));
    EXPECT_TRUE(missing.objects.empty());
    EXPECT_FALSE(missing.scene);
}
