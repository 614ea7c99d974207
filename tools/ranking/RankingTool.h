// "zindrel-tool ranking": runs one ranking request the way the game does, with the save files of
// a data directory, and prints what came back.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace rankingtool {

// args are the words after "ranking". Returns the exit status: 0 the request succeeded (or had
// nothing to do), 1 it failed, 2 bad arguments.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace rankingtool
