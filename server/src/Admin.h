// The operator's clean-up of a ranking store, as the program's "admin" command:
//
//   zindrel-ranking-server admin --db FILE|postgresql://... COMMAND [ARGUMENT]
//
// COMMAND is remove-player UUID, reset-score UUID, purge-score VALUE or recount. Each prints what
// it changed; a service running on the same database sees the change at its next request.
#pragma once

#include <cstdio>

namespace zsrv {

// Runs the words after "admin". Exit status: 0 done (perhaps with nothing to change), 1 the
// database failed or the player to remove is unknown, 2 a usage error. Reports go to `out`,
// errors to `err`.
int runAdmin(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

} // namespace zsrv
