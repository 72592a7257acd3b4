// Models: one posed frame of a 40-bone character on two layers; the starter machine
// imported from its archive into ready models; the skin weights of a model through
// the per-object index against the per-vertex lookup; the stage's floor links through
// the vertex index against the walk over every face.
#include "data/chara/chara_file.h"
#include "data/model/mki.h"
#include "data/model/model_import.h"
#include "data/model/model_manager.h"
#include "data/model/stage_import.h"
#include "data/pack.h"
#include "platform/os/paths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Each benchmark prepares its input first and then times one model operation in its loop, so the
// text building and parsing in Rig and Skin_env and the mesh building in floor_sheet stay out of
// the figures. The import benchmark works on the starter data on disk instead. The synthetic
// fixtures abort when their text is rejected, because a partly built model would still give a
// plausible but meaningless time. The two skin benchmarks use the same fixture, as do the two
// floor benchmarks, so the times in each pair compare directly.
constexpr int RIG_BONES = 40;

// A binary tree of 40 bones (bone i hangs below bone (i - 1) / 2), every bone turning
// through five keys of a 60-frame motion, odd bones on the upper layer.
struct Rig {
    Model model;
    Motion_state state;

    Rig() {
        std::string skin = "skin\nCharacter {\n\tSkelton {\n";
        for (int i = 0; i < RIG_BONES; ++i)
            skin += "\t\tLocate {\n\t\t\tname = \"l" + std::to_string(i) + "\"\n\t\t\tspos (0.5,4,0.25)\n\t\t}\n";
        // Bone i starts at locate "l" + i, written above. A parent's number is lower than its
        // child's, so it is already in the text when named: bone 5 names b2. Bone 0 has no
        // coordinate line and is the root.
        for (int i = 0; i < RIG_BONES; ++i) {
            skin += "\t\tBone {\n\t\t\tname = \"b" + std::to_string(i) + "\"\n\t\t\tstart = \"l" + std::to_string(i) + "\"\n";
            if (i > 0) skin += "\t\t\tcoordinate = \"b" + std::to_string((i - 1) / 2) + "\"\n";
            skin += "\t\t\tsrot (0,0.0436,0,0.999)\n\t\t}\n";
        }
        skin += "\t}\n}\n";
        std::string motions = "motions\nMotion {\n\tname = \"run\"\n\tendframe = 60\n"
                              "\tVector {\n\t\tname = \"b0\"\n\t\t0 (0 50 0)\n\t\t30 (0 46 10)\n\t\t60 (0 50 20)\n\t}\n";
        for (int i = 0; i < RIG_BONES; ++i) {
            motions += "\tQuaternion {\n\t\tname = \"b" + std::to_string(i) + "\"\n";
            for (int k = 0; k <= 4; ++k) {
                char line[96];
                // s runs from 0 to 0.2 and c approximates the cosine, which keeps the quaternion
                // close to unit length. Bone 3 at k = 4 gives s = 0.1 and c = 0.995, written as
                // "60 (0.1000 0 0.0500 0.9950)". The i + k term makes neighbouring keys differ, so
                // blending between them has real work to do.
                const double s = 0.05 * ((i + k) % 5), c = 1.0 - s * s / 2;
                std::snprintf(line, sizeof line, "\t\t%d (%.4f 0 %.4f %.4f)\n", k * 15, s, s / 2, c);
                motions += line;
            }
            motions += "\t}\n";
        }
        motions += "}\n";
        std::string index = "index\nMotionIndex {\n";
        for (int i = 0; i < RIG_BONES; ++i) index += "\tb" + std::to_string(i) + " " + std::to_string(i % 2) + "\n";
        index += "}\n";

        Text_lines lines;
        mki parsed;
        if (!lines.assign_text(skin, "rig")) std::abort();
        parse_lines(lines, parsed);
        // The count is checked as well as the result, since the reported "bones" counter is the
        // constant and not the model's own number.
        if (!model.build_skeleton(parsed) || model.bone_count != RIG_BONES) std::abort();
        if (!lines.assign_text(motions, "rig")) std::abort();
        parse_lines(lines, model.motions);
        if (!lines.assign_text(index, "rig")) std::abort();
        mix_parse_lines(lines, model.motion_index);
        model.start_motion("run", state);
        // Frame 20 lies between the keys at 15 and 30, a third of the way, so sampling there can't
        // simply take a stored key.
        state.layers[1].frame = 20.0f;
    }
};

void BM_PoseCharacter(benchmark::State& s) {
    Rig rig;
    for (auto _ : s) {
        rig.model.compute_pose_layered(rig.state, false, false);
        benchmark::DoNotOptimize(rig.state.skinning.data());
    }
    s.counters["bones"] = RIG_BONES;
}
BENCHMARK(BM_PoseCharacter)->Unit(benchmark::kMicrosecond);

// The starter data lies beside the benchmark program.
bool in_program_folder() {
    // The static runs the folder change once and keeps its result for later calls.
    static const bool ok = qv::chdir_to_program_folder();
    return ok;
}

void BM_ImportCharacter(benchmark::State& s) {
    _CHARFILE_DATA definition;
    definition.clear();
    Chara_file reader;
    // The folder must change before the load, because the file name is relative. The definition is
    // read once here, outside the timed loop.
    if (!in_program_folder() || !reader.load("filelist_00.txt", definition)) {
        s.SkipWithError("the starter data is not beside the program");
        return;
    }
    for (auto _ : s) {
        pack_registry_delete();   // every run reads and inflates the archive entries afresh
        // A new manager per run means nothing imported by the previous one is reused; its
        // construction and destruction count in the time.
        Model_manager manager(Model_variant::client);
        if (!manager.load_character(definition)) s.SkipWithError("the starter machine did not load");
        benchmark::DoNotOptimize(manager.characters[0].main());
    }
}
BENCHMARK(BM_ImportCharacter)->Unit(benchmark::kMicrosecond);

// A skinned object of many vertices, each weighted by two of 40 bones.
struct Skin_env {
    Model model;
    mki skin;
    static constexpr int VERTICES = 6000;
    Skin_env() {
        std::string text = "skin\nCharacter {\n\tSkelton {\n";
        for (int i = 0; i < RIG_BONES; ++i) text += "\t\tBone {\n\t\t\tname = \"b" + std::to_string(i) + "\"\n\t\t}\n";
        text += "\t}\n\tPolygon {\n\t\tname = \"body\"\n\t\tBoneDeform {\n";
        for (int b = 0; b < RIG_BONES; ++b) {
            text += "\t\t\tWeight {\n\t\t\t\tcooridnate = \"b" + std::to_string(b) + "\"\n";
            // Bone b takes vertices b, b + 20, b + 40 and so on, so vertex 25 gets bones 5 and 25.
            // Vertices 0 to 19 get a single bone, as the second would start past them: 11,980
            // pairs in all.
            for (int v = b; v < VERTICES; v += RIG_BONES / 2) text += "\t\t\t\t" + std::to_string(v) + " ( 0.5 )\n";
            text += "\t\t\t}\n";
        }
        text += "\t\t}\n\t}\n}\n";
        Text_lines lines;
        if (!lines.assign_text(text, "skin")) std::abort();
        parse_lines(lines, skin);
        if (!model.build_skeleton(skin)) std::abort();
    }
};

void BM_SkinWeightIndex(benchmark::State& s) {
    Skin_env env;
    for (auto _ : s) {
        // The index is built inside the loop, so its construction cost is weighed against the
        // repeated lookups of the baseline.
        const Skin_weight_index index(env.skin, env.model, "body", Skin_env::VERTICES);
        size_t pairs = 0;
        for (int v = 0; v < Skin_env::VERTICES; ++v) pairs += index.count(v);
        benchmark::DoNotOptimize(pairs);
    }
}
BENCHMARK(BM_SkinWeightIndex)->Unit(benchmark::kMillisecond);

// Baseline: the skin file asked for each vertex's pairs in turn.
void BM_SkinWeightLookup(benchmark::State& s) {
    Skin_env env;
    for (auto _ : s) {
        size_t pairs = 0;
        for (int v = 0; v < Skin_env::VERTICES; ++v) pairs += env.skin.bone_weights("body", v).size();
        benchmark::DoNotOptimize(pairs);
    }
}
BENCHMARK(BM_SkinWeightLookup)->Unit(benchmark::kMillisecond);

// A "bounds" sheet of 60 x 60 cells (7,200 triangles).
mqo::Object floor_sheet() {
    constexpr int N = 60;
    mqo::Object object;
    for (int z = 0; z <= N; ++z)
        for (int x = 0; x <= N; ++x) object.vertices.push_back({100.0f * x, 0.0f, 100.0f * z});
    for (int z = 0; z < N; ++z)
        for (int x = 0; x < N; ++x) {
            // A row holds N + 1 = 61 vertices. The cell at x = 2, z = 1 has a = 63, b = 64, c =
            // 125 and d = 124, with c diagonally opposite a.
            const int a = z * (N + 1) + x, b = a + 1, c = a + N + 2, d = a + N + 1;
            _MQOFACE f;
            // Both triangles of a cell share the edge a-c and run along it in opposite directions,
            // so they face the same way. Neighbouring cells reuse the same vertex numbers, which
            // is what makes their edges recognisable as shared.
            f.vertex_indices = {a, c, b};
            object.faces.push_back(f);
            f.vertex_indices = {a, d, c};
            object.faces.push_back(f);
        }
    return object;
}

void BM_StageNeighbours(benchmark::State& s) {
    const mqo::Object sheet = floor_sheet();
    // One record per face, allocated before timing and reused by every iteration.
    std::vector<_FLOORTRIANGLE> triangles(sheet.faces.size());
    for (auto _ : s) {
        stage_face_neighbours(sheet, triangles);
        benchmark::DoNotOptimize(triangles.data());
    }
}
BENCHMARK(BM_StageNeighbours)->Unit(benchmark::kMillisecond);

void BM_StageNeighboursNaive(benchmark::State& s) {
    const mqo::Object sheet = floor_sheet();
    std::vector<_FLOORTRIANGLE> triangles(sheet.faces.size());
    for (auto _ : s) {
        stage_face_neighbours_naive(sheet, triangles);
        benchmark::DoNotOptimize(triangles.data());
    }
}
// One iteration only: comparing every face with every other is about 52 million pairs for 7,200
// faces. The reported time is therefore a single sample, not an average.
BENCHMARK(BM_StageNeighboursNaive)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
