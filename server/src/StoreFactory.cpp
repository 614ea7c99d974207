// Opens a store by its name. SQLite is built in; the PostgreSQL store is a module of its own,
// loaded only for a "postgresql://" name, so that the programs that embed the service (the
// desktop edition above all) neither map nor relocate the client library and the dozen libraries
// behind it at every start.
#include "server/RankingStore.h"

#include "PostgresModule.h"
#include "SqliteStore.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace zsrv {

namespace {

// The installed module below the prefix the running program lies under, else the build tree's.
std::string postgresModulePath()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) {
        std::filesystem::path installed =
            exe.parent_path().parent_path() / ZINDREL_STORE_MODULE_INSTALL_DIR / ZINDREL_POSTGRES_MODULE_FILE;
        if (std::filesystem::exists(installed, ec)) {
            return installed.string();
        }
    }
    return ZINDREL_POSTGRES_MODULE_BUILT;
}

// The module's entry, loaded once; null with `why` when it is missing or not ours.
PostgresStoreOpenFn postgresEntry(std::string& why)
{
    static std::once_flag once;
    static PostgresStoreOpenFn entry = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        const std::string path = postgresModulePath();
        // Kept loaded for the life of the process: its stores run its code.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* reason = dlerror();
            failure = std::string("cannot load the PostgreSQL store module (") +
                      (reason != nullptr ? reason : path.c_str()) + ")";
            return;
        }
        entry = reinterpret_cast<PostgresStoreOpenFn>(dlsym(module, kPostgresStoreOpenSymbol));
        if (entry == nullptr) {
            failure = path + " is not the PostgreSQL store module";
        }
    });
    why = failure;
    return entry;
}

std::unique_ptr<RankingStore> openPostgres(const std::string& uri, std::string* error, const StoreOptions& options)
{
    std::string why;
    PostgresStoreOpenFn open = postgresEntry(why);
    if (open == nullptr) {
        if (error) {
            *error = why;
        }
        return nullptr;
    }
    return std::unique_ptr<RankingStore>(open(uri, error, options));
}

} // namespace

bool RankingStore::isPostgresSpec(const std::string& spec)
{
    return spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0;
}

std::unique_ptr<RankingStore> RankingStore::open(const std::string& spec, std::string* error,
                                                 const StoreOptions& options)
{
    std::unique_ptr<RankingStore> store =
        isPostgresSpec(spec) ? openPostgres(spec, error, options) : SqliteStore::open(spec, error, options);
    if (store) {
        store->m_timeout = std::chrono::milliseconds(std::max(1, options.timeoutMs));
        store->m_keep = {std::max(1, options.keep.weeks), std::max(1, options.keep.days)};
        store->m_clock = options.clock ? options.clock : [] { return std::chrono::system_clock::now(); };
    }
    return store;
}

std::unique_ptr<RankingStore> RankingStore::open(const std::string& spec, std::string* error, bool durable)
{
    StoreOptions options;
    options.durable = durable;
    return open(spec, error, options);
}

} // namespace zsrv
