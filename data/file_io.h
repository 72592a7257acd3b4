#pragma once
// Small POSIX file helpers shared by the archive reader, the save file and the
// data tools: exact reads, and whole-file writes that never leave a half-written
// file behind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Reads exactly n bytes at offset (retrying short reads and interruptions).
// False on an error or when the file ends first.
bool read_exact_at(int fd, void* buffer, size_t n, uint64_t offset);

// Reads a whole file of at most max_size bytes. False when it cannot be opened,
// is not a regular file, is larger than max_size (too_large set) or a read fails.
bool read_small_file(const std::string& path, size_t max_size, std::vector<uint8_t>& bytes, bool& too_large);

// Writes the bytes to "<path>.tmp", flushes them to the disk and renames the
// temporary file over path. On any failure the temporary file is removed, path
// keeps its old contents and error says what failed.
bool write_file_replacing(const std::string& path, const void* data, size_t size, std::string& error);

} // namespace qv
