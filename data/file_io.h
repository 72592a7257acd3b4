#pragma once
// Small POSIX file helpers shared by the archive reader, the save file, the
// settings file and the data tools: exact reads, whole-file writes that never leave
// a half-written file behind, and copies kept of files that cannot be used.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Reads exactly n bytes at offset (retrying short reads and interruptions).
// False on an error or when the file ends first.
bool read_exact_at(int fd, void* buffer, size_t n, uint64_t offset);

// Reads a whole file of at most max_size bytes. False when it cannot be opened,
// is not a regular file, is larger than max_size (too_large set) or a read fails.
// Never waits on a pipe or a device.
bool read_small_file(const std::string& path, size_t max_size, std::vector<uint8_t>& bytes, bool& too_large);

// A regular file of at most a given size open for reading, its bytes read where they
// are needed (read_exact_at on fd()): nothing is mapped, so a file another program cuts
// meanwhile makes a read fail, never the process. Like read_small_file it refuses what
// is not a regular file and never waits on a pipe or a device.
class Read_file {
public:
    Read_file() = default;
    Read_file(const Read_file&) = delete;
    Read_file& operator=(const Read_file&) = delete;
    ~Read_file();
    // False with error set when it cannot be opened, is not a regular file or is larger
    // than max_size (too_large() then true).
    bool open(const std::string& path, uint64_t max_size, std::string& error);
    int fd() const { return fd_; }
    // The size it had when opened.
    uint64_t size() const { return size_; }
    bool too_large() const { return too_large_; }
    // False once the file's size or its time of last change differ from what they were
    // at the opening (another program wrote it; a rename or a new link does not count).
    bool unchanged() const;

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    bool too_large_ = false;
    int64_t mtime_sec_ = 0, mtime_nsec_ = 0;
};

// Reads the first max_size bytes of a file (all of a shorter one). False when it
// does not exist (missing set), cannot be opened, is not a regular file or a read
// fails; error then says what failed. Never waits on a pipe or a device.
bool read_file_start(const std::string& path, size_t max_size, std::vector<uint8_t>& bytes, bool& missing,
                     std::string& error);

// Keeps the file at path beside it, under the first free name of "<path>.bad",
// "<path>.bad.2" ... "<path>.bad.99", before the caller replaces it: a copy of its
// bytes, written as write_file_new writes (a flushed temporary file given the name),
// with the permission bits of the file (never one it lacks) and its owner and group
// where the system allows; or, when its bytes cannot be read, a second name for the
// file itself (which keeps it once path is replaced). An earlier copy is never
// replaced. Returns true with the name used in kept_as, else false with error set.
bool keep_file_beside(const std::string& path, std::string& kept_as, std::string& error);
// The names keep_file_beside tries, n = 1 to KEPT_COPY_LAST: "<path>.bad", then "<path>.bad.<n>".
constexpr int KEPT_COPY_LAST = 99;
std::string kept_copy_name(const std::string& path, int n);

// Who may read a file a write creates where none was: everyone (0644, less the
// process's umask), or its owner alone (0600: files that hold a password).
enum class New_file_access : uint8_t { shared, owner_only };

// Writes the bytes to a new temporary file beside path (see temporary_file_name),
// flushes them to the disk and renames the temporary file over path. A path that is a
// symbolic link is written through it: the file the link names (created when missing)
// is replaced, beside itself, and the link stays. The new file keeps the permission
// bits of the file it replaces, and its owner and group where the system lets us give
// them; a file made where none was gets the access asked for. Something other than a
// regular file there (a pipe, a folder, a device) is never replaced. On any failure the
// temporary file is removed, path keeps its old contents and error says what failed.
// A save replaces the file: a second hard link to the old one keeps the old bytes.
bool write_file_replacing(const std::string& path, const void* data, size_t size, std::string& error,
                          New_file_access access = New_file_access::shared);

// Writes the bytes, as write_file_replacing does, under the first of names (all in
// one folder) that nothing holds yet, never replacing anything: the name is claimed
// at the moment the file takes it, so two writers given the same names at once each
// end under a name of their own. chosen is the name used. False with error set when
// every name is taken or the file cannot be written (nothing is left behind).
bool write_file_new(const std::vector<std::string>& names, const void* data, size_t size, std::string& chosen,
                    std::string& error, New_file_access access = New_file_access::shared);

// The bytes of a write handed over piece by piece, so that a large file is written
// without a whole copy of it in memory: produce gives every piece, in order, to put,
// which returns false once the write has failed (produce then stops). produce returns
// false to abandon the write. The two writes above, for bytes made this way.
using Byte_sink = std::function<bool(const void* data, size_t size)>;
using Byte_producer = std::function<bool(const Byte_sink& put)>;
bool write_file_replacing(const std::string& path, const Byte_producer& produce, std::string& error,
                          New_file_access access = New_file_access::shared);
bool write_file_new(const std::vector<std::string>& names, const Byte_producer& produce, std::string& chosen,
                    std::string& error, New_file_access access = New_file_access::shared);

// The temporary files of the writes above: "<name>.<pid>-<16 hex digits>.tmp" in
// the folder of the file written (the name cut to its first 128 bytes), made new and
// exclusively (never through a link, never on a pipe), a name no other write uses,
// held locked while the write lasts (where the file system takes locks: where it
// takes none, the write goes on unlocked).
std::string temporary_file_name(const std::string& name, long pid, uint64_t tag);
bool is_temporary_file_name(std::string_view name);
// Removes the temporary files in folder that no write holds any longer (left by a
// write that was killed) and that were made for a file own_name accepts (it is given
// the name before ".<pid>-", as cut): regular files only, never through a link, and
// only those whose lock can be taken. Every write above first does this for the very
// names it writes (write_file_new for each of its names), so a file of that shape
// that is some other file's, or the user's, is never touched. Returns how many went.
int remove_stale_temporary_files(const std::string& folder, const std::function<bool(std::string_view)>& own_name);
// Tests: the source of the tags of temporary names (nullptr: random, the default), so
// that a test can put things in the places the next writes will try.
using Temporary_tag_source = uint64_t (*)();
void set_temporary_tag_source(Temporary_tag_source source);

// flock(2), retried when interrupted: the lock the writes above take. Tests may put
// another function in its place (nullptr: flock), one that fails as a file system
// without locks does.
int lock_file(int fd, int operation);
using File_lock = int (*)(int fd, int operation);
void set_file_lock(File_lock lock);

// The file a path names once its symbolic links are followed, or the path itself
// when it is no link; for a link to nothing, the missing file it names. False, with
// error set, when a link cannot be read or the links go round.
bool link_target(const std::string& path, std::string& target, std::string& error);

// Why a file the player keeps must not be written over (followed through its links):
// it is read-only (no write permission for anyone, or none for this user), or it is
// not a regular file (a pipe, a folder, a device). A missing file may be written.
enum class Write_refusal : uint8_t { none, read_only, not_regular };
Write_refusal write_refusal(const std::string& path);

// Makes the folder at path when it is missing (its parent must exist). True when a
// folder is there afterwards; false with error set when it cannot be made or the
// name is taken by something that is not a folder.
bool make_folder(const std::string& path, std::string& error);


} // namespace qv
