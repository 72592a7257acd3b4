#pragma once
// Small POSIX file helpers shared by the archive reader, the save file, the
// settings file and the data tools: exact reads, whole-file writes that never leave
// a half-written file behind, and copies kept of files that cannot be used.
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

// How many names keep_file_copy tries: "<path>.bad", then "<path>.bad.1" and so on.
constexpr int KEPT_COPY_NAMES = 10;

// Keeps a copy of a file the program cannot use before it is replaced, so the old
// contents are never lost: the copy goes to the first name of "<path>.bad",
// "<path>.bad.1" ... "<path>.bad.9" that is not taken (an older copy is never
// overwritten). True with the copy's name in kept_as; false when the file cannot be
// read, every name is taken or the copy fails (error says which; no partial copy stays).
bool keep_file_copy(const std::string& path, std::string& kept_as, std::string& error);

} // namespace qv
