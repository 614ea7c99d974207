// "zindrel-tool save": shows and edits the encrypted save files as JSON.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace savetool {

// args are the words after "save". Returns the exit status: 0 done, 1 a file could not be read
// or written, 2 bad arguments.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace savetool
