// Backends kept in modules of their own beside the engine's library: the libraries behind them
// (libcurl's, the mixer's, the font renderer's) are mapped only by a run that uses them, not at
// every start. A module is loaded the first time its backend is asked for and stays loaded for
// the life of the process: the objects it makes run its code.
#pragma once

#include <string>

namespace zen {

// The entry `symbol` of the module file `file` in the engine library's own folder; null when the
// module cannot be loaded or has no such entry, with the reason in `error`. Safe from any thread;
// each call after the first finds the loaded module.
[[nodiscard]] void* loadEngineModule(const char* file, const char* symbol, std::string& error);

} // namespace zen
