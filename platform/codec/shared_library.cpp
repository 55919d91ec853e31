/*
 * Wraps the dlfcn calls; RTLD_NOW makes unresolved symbols fail at opening, and RTLD_LOCAL keeps
 * names private.
 */
#include "platform/codec/shared_library.h"

#include <dlfcn.h>

void* SharedLibraryEntries::address_of(const char* name) const { return dlsym(library_, name); }

void* load_shared_library(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

void close_shared_library(void* library) { dlclose(library); }
