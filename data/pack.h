#pragma once
// The archive registry: every data file of both programs is read through it.
// A caller names an archive and an entry; the registry opens the archive on first
// use, reads (and inflates) the entry and hands back a Pack_data handle. When the
// archive or the entry cannot be used, the loose file "<archive>_d\<entry>" is
// read instead.
//
// All calls are safe from several threads: one process-wide lock guards the
// registry, the open archives and the reference counts.
#include "data/pack_format.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct Pack_buffer;  // a reference-counted data buffer (pack.cpp)

// One directory record of an open archive, with the entry's cache: while any
// handle holds the entry, its data stays loaded and further loads share it.
struct Pack_entry {
    char name[PACK_NAME_SIZE] = {};
    uint32_t stored_size = 0;
    uint32_t method = 0;
    uint32_t full_size = 0;
    uint32_t offset = 0;
    int32_t handle_count = 0;        // handles given out for the cached data; 0 when not loaded
    Pack_buffer* cached = nullptr;   // the loaded data, or none

    std::string_view name_view() const;
};

// A loaded file handed to a caller. The buffer holds exactly size bytes (no
// terminating zero). The caller releases the handle right after use (the
// destructor releases it too). Moving passes the data on; copying is not allowed.
struct Pack_data {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t position = 0;           // read position for stream readers; 0 after a load
    Pack_buffer* buffer = nullptr;   // the shared buffer (archive entry or loose file)

    Pack_data() = default;
    Pack_data(const Pack_data&) = delete;
    Pack_data& operator=(const Pack_data&) = delete;
    Pack_data(Pack_data&& other) noexcept;
    Pack_data& operator=(Pack_data&& other) noexcept;
    ~Pack_data() { release(); }

    // Gives the data back and clears the handle; a cleared handle does nothing.
    // The buffer is freed when no handle and no archive entry uses it any more.
    void release();
    // The archive entry this handle holds, or null for a loose file or an entry
    // whose archive was closed while the handle lived.
    const Pack_entry* entry() const;
    bool loaded() const { return buffer != nullptr; }
};

// One open archive file and its directory.
class Pack_file {
public:
    Pack_file() = default;
    Pack_file(const Pack_file&) = delete;
    Pack_file& operator=(const Pack_file&) = delete;
    ~Pack_file() { close(); }

    // Opens the archive named by a data path (relative to the working folder).
    // Missing: false, quietly. Present but not a sound archive: false and one line,
    // said once per run for the same file however often it is tried again.
    bool open(std::string_view archive_name);
    // The same on an already open file descriptor, which the Pack_file then owns
    // (closed on failure too); label names the archive in messages.
    bool open_fd(int fd, std::string_view label);

    // Loads the first entry of that name into the handle (which must be cleared).
    // False when there is no such entry, or (with one line, once per run for the
    // same entry of the same file) when its record is unsound or its data cannot be
    // read or inflated.
    bool load_entry(std::string_view entry_name, Pack_data& handle);

    // Forgets the directory and closes the file. An entry that handles still hold
    // is reported with one line; its data stays alive until the last handle goes.
    void close();

    bool is_open() const { return fd_ >= 0; }
    // Why the last open refused the file (empty after a successful open, or when the
    // file did not exist).
    const std::string& refusal() const { return refusal_; }
    const std::vector<Pack_entry>& entries() const { return entries_; }
    // Number of data reads from the file since it was opened (for tests).
    uint32_t read_count() const { return read_count_; }

private:
    bool refuse_open(const char* why);
    bool read_entry_data(Pack_entry& entry);

    int fd_ = -1;
    uint64_t file_size_ = 0;
    std::string label_;
    std::string identity_;           // the file's path and version, naming its damage
    std::string refusal_;            // why the last open refused the file
    std::vector<Pack_entry> entries_;
    uint32_t read_count_ = 0;
};

class Pack_registry {
public:
    // Fills the handle from the archive's entry, else from the loose file.
    bool load(std::string_view archive_name, std::string_view entry_name, Pack_data& handle);
    // Closes every archive and empties the map; the registry stays usable.
    void close_all();
    // The open archive of that name, or null (for tests and tools).
    const Pack_file* find(std::string_view archive_name) const;

    ~Pack_registry();

private:
    std::map<std::string, std::unique_ptr<Pack_file>, std::less<>> files_;
};

// The process's registry, made on first use.
Pack_registry& pack_registry();
// Closes every archive of the registry (the music track's handle keeps its data).
// The registry object itself stays, so that no other thread can be left holding
// a deleted one; the next pack_registry() call gives the same, empty registry.
void pack_registry_delete();

// What keeps an archive from being used: empty when it opens as a sound archive or
// does not exist at all; otherwise the reason it is refused, in the words of its
// console line. The path it was looked for at goes to path (empty when the name is
// not a usable data path).
std::string pack_archive_refusal(std::string_view archive_name, std::string* path = nullptr);
// Whether an archive's data is there in any form: the archive file, or its loose
// folder "<archive>_d".
bool pack_data_present(std::string_view archive_name);

// The loose-file fallback: reads "<archive>_d\<entry>" into the handle.
bool load_loose_file(std::string_view archive_name, std::string_view entry_name, Pack_data& handle);
