#pragma once

#include <cerrno>
#include <dlfcn.h>
#include <mutex>

// A shared library that is loaded on first use instead of at program start. A *_lazy.cpp file
// defines the library's functions that the program calls, each with VARNEL_FORWARD: the first
// call loads the library and looks the real function up, later calls go straight to it. Such a
// file is built with hidden visibility, so the library never finds the stand-ins in place of its
// own functions.
class LazyLibrary {
public:
    explicit constexpr LazyLibrary(const char* soname) : soname_(soname) {}

    // The real function, or null when the library (or the function) is not there.
    template <typename Function> Function* find(Function*, const char* name) {
        std::call_once(once_, [this] { handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL); });
        return handle_ ? reinterpret_cast<Function*>(::dlsym(handle_, name)) : nullptr;
    }

private:
    const char* soname_;
    std::once_flag once_;
    void* handle_ = nullptr;
};

// The body of a stand-in: calls `name` of `library` with the arguments that follow; without
// the library it sets errno to ENOSYS and returns `fallback`.
#define VARNEL_FORWARD(library, name, fallback, ...)                                               \
    static auto* const function = (library).find(&name, #name);                                    \
    if (!function) {                                                                               \
        errno = ENOSYS;                                                                            \
        return fallback;                                                                           \
    }                                                                                              \
    return function(__VA_ARGS__)
