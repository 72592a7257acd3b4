#include "platform/os/shared_module.h"

#include <dlfcn.h>

namespace qv {

Shared_module::~Shared_module() { close(); }

bool Shared_module::open(const std::string& path, std::string& why) {
    close();
    // Local: the module's symbols never stand in for the program's. Never unmapped:
    // libraries it brought in may keep threads of their own until the process ends.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_) {
        const char* error = dlerror();
        why = error ? error : "the module cannot be loaded";
        return false;
    }
    return true;
}

void* Shared_module::symbol(const char* name, std::string& why) const {
    if (!handle_) {
        why = "no module loaded";
        return nullptr;
    }
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address) {
        const char* error = dlerror();
        why = error ? error : std::string("no symbol ") + name;
    }
    return address;
}

void Shared_module::close() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

} // namespace qv
