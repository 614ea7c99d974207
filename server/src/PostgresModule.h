// The one entry of the PostgreSQL store module (PostgresModule.cpp), looked up by the store
// factory (StoreFactory.cpp) when a store names a PostgreSQL database.
#pragma once

#include "server/RankingStore.h"

#include <string>

namespace zsrv {

// The store on `uri`, owned by the caller, or null with `*error` set (when given).
using PostgresStoreOpenFn = RankingStore* (*)(const std::string& uri, std::string* error, const StoreOptions& options);
inline constexpr const char* kPostgresStoreOpenSymbol = "zindrel_postgres_store_open";

} // namespace zsrv
