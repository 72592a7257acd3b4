#pragma once
// Paths named inside data (archive names, entry names, file names in text files)
// are CP932 with '\' separators, written for a file system that ignores case.
// This layer turns them into paths of this host and finds the file they mean.
#include <string>
#include <string_view>

namespace qv {

// Turns a data path into a relative host path: '\' and '/' separate folders
// (the second byte of a double-byte CP932 character is never a separator, even
// when it is 0x5C), repeated separators and "." parts drop out, and the bytes
// become UTF-8. Refused, with one line on the console: an empty path, an absolute
// path (leading separator or a drive letter), a ".." part, a NUL byte, text that
// is not valid CP932.
bool data_path_to_host(std::string_view data_path, std::string& host_path);

// Finds the regular file a relative host path names, relative to the working
// folder: the exact name first, else each part matched without regard to ASCII
// case (the first match in byte order wins when several differ only in case).
// Fills found with the path as it exists on disk.
bool find_host_file(const std::string& host_path, std::string& found);

// Both steps: the host path of an existing regular file named by a data path.
// A path that is refused prints its line; a file that is missing prints nothing.
bool resolve_data_file(std::string_view data_path, std::string& found);

} // namespace qv
