/*
 * Makes and removes temporary folders, and runs the test program again on a lone copy of the
 * engine's library. The variable set on that run's command line is what engineAlone() looks for in
 * the child.
 */
#include "support/TestEnv.h"

#include "engine/Log.h"

#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>
#include <stdexcept>
#include <system_error>

namespace testsupport {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zindrel-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, so `pattern` holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

int rerunWithEngineAlone(const std::string& filter)
{
    Dl_info engine{};
    if (dladdr(reinterpret_cast<void*>(&zen::log), &engine) == 0 || engine.dli_fname == nullptr) {
        return -1;
    }
    TempDir dir;
    const std::filesystem::path library(engine.dli_fname);
    std::filesystem::copy_file(library, dir.path() / library.filename());
    // The pid is spelled out because /proc/self would mean the shell that std::system starts.
    const std::string run = "ZINDREL_TEST_ENGINE_ALONE=1 LD_LIBRARY_PATH=" + dir.str() + " /proc/" +
                            std::to_string(getpid()) + "/exe --gtest_filter=" + filter;
    return std::system(run.c_str());
}

bool engineAlone()
{
    return std::getenv("ZINDREL_TEST_ENGINE_ALONE") != nullptr;
}

} // namespace testsupport
