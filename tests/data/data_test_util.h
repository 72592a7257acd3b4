#pragma once
// Helpers of the data tests: a fresh working folder per test, files written and
// read whole, and the console lines a call prints.
#include "data/file_io.h"
#include "data/image.h"
#include "data/pack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace data_test {

// Runs each test in an empty temporary working folder (the data layer resolves
// every path against the working folder) and closes the archives afterwards.
class Temp_folder_test : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "qv_data_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        std::filesystem::current_path(folder_);
    }
    void TearDown() override {
        pack_registry_delete();
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    std::filesystem::path old_;
    std::filesystem::path folder_;
};

// Runs each test in the build's program folder, where the generated starter data
// lies, and closes the archives afterwards.
class Bin_folder_test : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(QV_BIN_DIR);
    }
    void TearDown() override {
        pack_registry_delete();
        std::filesystem::current_path(old_);
    }

    std::filesystem::path old_;
};

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_file(const std::string& path, const std::string& text) {
    write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> bytes_of(const Pack_data& h) { return {h.data, h.data + h.size}; }

// The console output of one call.
template <class F>
std::string console_of(F&& f) {
    ::testing::internal::CaptureStdout();
    f();
    return ::testing::internal::GetCapturedStdout();
}

// The size of an image entry of an archive; false when it is missing or no image.
inline bool image_size(const char* archive, const char* entry, int32_t& width, int32_t& height) {
    Pack_data h;
    return pack_registry().load(archive, entry, h) && qv::image_check_header(h.data, h.size, width, height);
}

inline int line_count(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// While it lives, every name the writes of this process would try for a temporary file
// beside the file at path is taken (by a folder), so that such a write fails.
class Temporary_names_taken {
public:
    explicit Temporary_names_taken(const std::filesystem::path& path)
        : taken_(path.parent_path() / qv::temporary_file_name(path.filename().string(), static_cast<long>(getpid()), 0)) {
        qv::set_temporary_tag_source([]() -> uint64_t { return 0; });
        std::filesystem::create_directories(taken_);
    }
    ~Temporary_names_taken() {
        qv::set_temporary_tag_source(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(taken_, ec);
    }
    Temporary_names_taken(const Temporary_names_taken&) = delete;
    Temporary_names_taken& operator=(const Temporary_names_taken&) = delete;

private:
    std::filesystem::path taken_;
};

// The temporary files of writes in a folder (none is left by a write that ended).
inline std::vector<std::string> temporary_files_in(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec))
        if (qv::is_temporary_file_name(e.path().filename().string())) found.push_back(e.path().filename().string());
    return found;
}

} // namespace data_test
