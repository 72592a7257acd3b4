#pragma once
// A shared module loaded at run time (dlopen): a part of a program that needs
// libraries a headless machine may not have is kept out of the program and loaded
// only when it is wanted.
#include <string>

namespace qv {

class Shared_module {
public:
    Shared_module() = default;
    ~Shared_module();
    Shared_module(const Shared_module&) = delete;
    Shared_module& operator=(const Shared_module&) = delete;

    // Load the module at path (its own libraries resolved then, not lazily). False,
    // with the loader's reason, when it is missing or one of its libraries is.
    bool open(const std::string& path, std::string& why);
    // The address of an exported symbol; null, with the reason, when there is none.
    void* symbol(const char* name, std::string& why) const;
    // Give the handle back (nothing the module made may be used afterwards; its code
    // stays mapped until the process ends).
    void close();
    bool is_open() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

} // namespace qv
