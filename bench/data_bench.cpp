// Archive loading against zlib alone, and the text-block parse against splitting
// the same text into lines.
#include "data/pack.h"
#include "data/pack_write.h"
#include "data/text_block.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// Text shaped like a model file: numbers in lines, about 3:1 under zlib.
std::string model_like_text(size_t bytes) {
    std::string s = "Model file\r\n";
    uint32_t x = 12345;
    auto next = [&x] {
        // A linear congruential step in 32-bit unsigned arithmetic, which wraps by definition. The
        // low bits of such a generator repeat after short periods, so the lowest 8 are dropped.
        // From the seed 12345 the first value returned is 342300.
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    };
    char line[128];
    int object = 0;
    // The size is tested only between objects, so the last one is finished whole and the result is
    // at least `bytes` long, usually a little longer.
    while (s.size() < bytes) {
        s += "Object \"part" + std::to_string(object++) + "\" {\r\n\tdepth 0\r\n\tvisible 15\r\n\tvertex 64 {\r\n";
        for (int i = 0; i < 64; ++i) {
            // Each coordinate runs from -100.0000 to 99.9990: a draw of 342300 leaves 142300 after
            // the modulo and prints as 42.3000.
            std::snprintf(line, sizeof line, "\t\t%.4f %.4f %.4f\r\n", (next() % 200000) / 1000.0 - 100.0,
                          (next() % 200000) / 1000.0 - 100.0, (next() % 200000) / 1000.0 - 100.0);
            s += line;
        }
        s += "\t}\r\n\tface 32 {\r\n";
        for (int i = 0; i < 32; ++i) {
            // Indexes stay within the 64 vertices written above. The zero padding keeps every
            // fraction four digits wide, so 57 becomes 0.0057 and not 0.57.
            std::snprintf(line, sizeof line, "\t\t3 V(%u %u %u) M(0) UV(0.%04u 0.%04u 0.%04u 0.%04u 0.%04u 0.%04u)\r\n",
                          next() % 64, next() % 64, next() % 64, next() % 10000, next() % 10000, next() % 10000,
                          next() % 10000, next() % 10000, next() % 10000);
            s += line;
        }
        // The brace in the comment line has no partner, so an object's braces balance only for a
        // reader that drops comments.
        s += "\t}\r\n\t; a comment line {\r\n\tskipped {\r\n\t\tinner 1\r\n\t}\r\n}\r\n";
    }
    return s;
}

// One archive with one 4 MiB zlib entry, in a folder of its own.
struct Pack_env {
    std::filesystem::path folder;
    std::vector<uint8_t> full;
    std::vector<uint8_t> stored;  // the entry's zlib stream

    Pack_env() {
        const std::string text = model_like_text(4u << 20);
        // Cut to exactly 4 MiB, even in the middle of an object; the load benchmarks only unpack
        // these bytes and never parse them.
        full.assign(text.begin(), text.begin() + (4u << 20));
        std::string pattern = (std::filesystem::temp_directory_path() / "qv_bench_XXXXXX").string();
        // mkdtemp creates the folder and writes its unique name over the X's in place, so
        // `pattern` holds the real path afterwards.
        if (!mkdtemp(pattern.data())) std::abort();
        folder = pattern;
        std::vector<uint8_t> image;
        std::string error;
        if (!qv::build_pack_archive({{"big.mqo", full, qv::Pack_method::zlib, ""}}, image, error)) std::abort();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a benchmark opens it.
        std::ofstream(folder / "bench_pack", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        Pack_directory_record r;
        // With a single entry, its directory record is the first one after the header. The offset
        // in it counts from the start of the image.
        std::memcpy(&r, image.data() + PACK_HEADER_SIZE, sizeof r);
        stored.assign(image.begin() + r.offset, image.begin() + r.offset + r.stored_size);
    }
    ~Pack_env() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Pack_env& pack_env() {
    static Pack_env env;
    return env;
}

void BM_PackLoad(benchmark::State& state) {
    Pack_env& env = pack_env();
    // The archive is opened by its bare name, so its folder has to be the working folder during
    // the loop. The old one is put back at the end for whatever runs next.
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(env.folder);
    for (auto _ : state) {
        Pack_data h;
        if (!pack_registry().load("bench_pack", "big.mqo", h)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(h.data);
        h.release();
    }
    // Outside the loop, so closing the registry is not in the measured time.
    pack_registry().close_all();
    std::filesystem::current_path(old);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * env.full.size()));
}
BENCHMARK(BM_PackLoad)->Unit(benchmark::kMillisecond);

void BM_RawUncompress(benchmark::State& state) {
    Pack_env& env = pack_env();
    std::vector<uint8_t> out(env.full.size());
    for (auto _ : state) {
        // uncompress reads the room from `size` and writes the unpacked length back into it, so it
        // is set again for every call.
        uLongf size = out.size();
        if (uncompress(out.data(), &size, env.stored.data(), env.stored.size()) != Z_OK) {
            state.SkipWithError("uncompress failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * env.full.size()));
}
BENCHMARK(BM_RawUncompress)->Unit(benchmark::kMillisecond);

const std::string& text_block_file() {
    static const std::string text = model_like_text(8u << 20);
    return text;
}

// Accepts every block with a child of its own kind and counts the lines.
class Line_counter : public ModelImportBase {
public:
    // Lines of this block and of the blocks nested in it, each block's own opening counted as one.
    size_t lines = 0;
    bool open_block(const Token_list&, Line_pos& cursor, Line_pos end) override {
        // The child counts from zero and its total is added here: a block whose child counted 64
        // lines adds 65.
        Line_counter child;
        child.parse(cursor, end);
        lines += child.lines + 1;
        return true;
    }
    bool read_line(const Token_list& tokens, Line_pos&, Line_pos) override {
        // The comparison adds 1 or 0, so a line without tokens is accepted but not counted.
        lines += tokens.size() > 0;
        return true;
    }
};

// The whole way from the file's bytes to the handlers: split, tokenize, dispatch.
void BM_TextBlockParse(benchmark::State& state) {
    const std::string& text = text_block_file();
    Text_lines lines;
    for (auto _ : state) {
        // Splitting sits inside the loop and is part of the figure; the `lines` object itself is
        // reused from one iteration to the next.
        lines.assign_text(text, "bench");
        Line_counter counter;
        parse_lines(lines, counter);
        benchmark::DoNotOptimize(counter.lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextBlockParse)->Unit(benchmark::kMillisecond);

// The parse stage alone, on lines split once beforehand.
void BM_TextBlockParseLines(benchmark::State& state) {
    const std::string& text = text_block_file();
    Text_lines lines;
    lines.assign_text(text, "bench");
    for (auto _ : state) {
        Line_counter counter;
        parse_lines(lines, counter);
        benchmark::DoNotOptimize(counter.lines);
    }
    // The rate is still taken over the file's bytes, so it compares directly with the full parse
    // and with the split alone.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextBlockParseLines)->Unit(benchmark::kMillisecond);

void BM_LineSplit(benchmark::State& state) {
    const std::string& text = text_block_file();
    Text_lines lines;
    for (auto _ : state) {
        lines.assign_text(text, "bench");
        benchmark::DoNotOptimize(lines.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LineSplit)->Unit(benchmark::kMillisecond);

} // namespace
