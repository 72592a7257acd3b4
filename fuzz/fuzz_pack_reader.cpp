// Archives come from disk and may be damaged or hostile: the directory reader and
// the entry loader must refuse anything unsound without reading or allocating
// beyond what the file holds.
#include "data/pack.h"
#include "fuzz/fuzz_common.h"

#include <cstdint>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

namespace {
volatile uint32_t sink;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memfd_create("fuzz_pack", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    Pack_file file;
    if (!file.open_fd(fd, "fuzz")) return 0;
    const size_t count = file.entries().size() < 32 ? file.entries().size() : 32;
    for (size_t i = 0; i < count; ++i) {
        const Pack_entry& e = file.entries()[i];
        Pack_data a, b;
        if (!file.load_entry(e.name_view(), a)) continue;
        // With two entries of one name the first is loaded, so compare with its record.
        const Pack_entry* loaded = a.entry();
        if (!loaded || a.size != loaded->full_size || a.position != 0 || loaded->name_view() != e.name_view()) {
            __builtin_trap();
        }
        // A second load shares the buffer; every byte handed out must be readable.
        if (!file.load_entry(e.name_view(), b) || b.data != a.data) __builtin_trap();
        uint32_t sum = 0;
        for (uint32_t k = 0; k < a.size; ++k) sum += a.data[k];
        sink = sum;
        a.release();
        if (i % 2 == 0) file.close();  // b outlives its archive
        b.release();
        if (!file.is_open()) break;
    }
    return 0;
}
