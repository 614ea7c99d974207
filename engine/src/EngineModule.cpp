#include "EngineModule.h"

#include <dlfcn.h>

namespace zen {

void* loadEngineModule(const char* file, const char* symbol, std::string& error)
{
    // The engine's folder, told by where this very function lies: a build tree and an
    // installed copy keep their modules beside the engine alike.
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&loadEngineModule), &self) == 0 || self.dli_fname == nullptr) {
        error = "cannot tell where the engine's library lies";
        return nullptr;
    }
    std::string path = self.dli_fname;
    const size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + file;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        error = "cannot load " + path + " (" + (why != nullptr ? why : "no reason given") + ")";
        return nullptr;
    }
    void* entry = dlsym(module, symbol);
    if (entry == nullptr) {
        error = path + " has no " + symbol + " in it";
    }
    return entry;
}

} // namespace zen
