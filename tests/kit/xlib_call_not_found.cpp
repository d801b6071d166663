// Hides Xlib's XSetWMProperties from the program's own hook, as an Xlib
// linked where dlsym(RTLD_NEXT) cannot see it would: linked into a build of
// the real program with -Wl,--wrap=dlsym, so the program's own lookups come
// here (and no one else's), and that one name is not found.
#include <dlfcn.h>

#include <cstring>

extern "C" void* __real_dlsym(void* handle, const char* name);

extern "C" void* __wrap_dlsym(void* handle, const char* name) {
    if (handle == RTLD_NEXT && std::strcmp(name, "XSetWMProperties") == 0) return nullptr;
    return __real_dlsym(handle, name);
}
