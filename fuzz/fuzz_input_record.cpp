// Input records arrive from peers and replay files: the reader must refuse
// anything that is not exactly one record with its trailer.
#include "game/records/input_record.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    _INPUTDATA in;
    in.init();
    if (read_input_record(data, size, in)) {
        if (in.trailer != INPUT_TRAILER) __builtin_trap();
        _INPUTDATA copy;
        copy.init();
        copy.set(in);
        if (copy.trailer != INPUT_TRAILER || copy.reserved_byte != 0) __builtin_trap();
    }
    _INPUTDATA_EX ex;
    ex.init();
    if (read_input_record_ex(data, size, ex) && ex.input.trailer != INPUT_TRAILER) __builtin_trap();
    return 0;
}
