// The PostgreSQL store module's entry. The module carries its own copy of the store's shared
// code and exports nothing else, so it never meets the copy of the program that loads it.
#include "PostgresModule.h"
#include "PostgresStore.h"

extern "C" __attribute__((visibility("default"))) zsrv::RankingStore*
zindrel_postgres_store_open(const std::string& uri, std::string* error, const zsrv::StoreOptions& options)
{
    return zsrv::PostgresStore::open(uri, error, options).release();
}

// The loader casts what it looks up to this type: a change of either signature fails here.
[[maybe_unused]] static constexpr zsrv::PostgresStoreOpenFn kEntry = &zindrel_postgres_store_open;
