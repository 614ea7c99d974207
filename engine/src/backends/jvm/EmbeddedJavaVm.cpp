/*
 * Finds a libjvm.so, loads it at run time and returns the process's one Java VM, creating it only
 * if none exists. startJavaVm first looks for a VM already registered through javaVm(), then asks
 * the loaded library for one, and only then builds the options and creates it. A VM found or
 * created through the library is registered with setJavaVm, so later calls return it straight
 * away.
 */
#include "enginehost/jvm/EmbeddedJavaVm.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>

namespace zen::jni {

std::vector<std::string> libjvmCandidates()
{
    std::vector<std::string> paths;
    // JAVA_HOME is tried before the fixed path; unset and empty are treated alike.
    if (const char* home = std::getenv("JAVA_HOME"); home != nullptr && *home != '\0') {
        paths.push_back(std::string(home) + "/lib/server/libjvm.so");
    }
    paths.emplace_back("/usr/lib/jvm/java-17-openjdk-amd64/lib/server/libjvm.so");
    return paths;
}

JavaVM* startJavaVm(const JavaVmOptions& options, std::string* error)
{
    auto fail = [error](std::string why) -> JavaVM* {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return nullptr;
    };
    // An existing VM is returned as it is, and the options passed in have no effect on it.
    if (JavaVM* existing = javaVm()) {
        return existing;
    }

    void* library = nullptr;
    std::string tried;
    for (const std::string& path : libjvmCandidates()) {
        // With an error code exists() does not throw; a path that cannot be checked counts as
        // absent.
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        // Kept loaded for the life of the process: a VM cannot be unloaded.
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr) {
            break;
        }
        // dlerror() tells why a file that exists did not load, for instance a wrong architecture.
        tried += (tried.empty() ? "" : ", ") + path + " (" + dlerror() + ")";
    }
    if (library == nullptr) {
        return fail("no usable libjvm.so (tried " + tried + ")");
    }

    using GetCreatedFn = jint(JNICALL*)(JavaVM**, jsize, jsize*);
    using CreateFn = jint(JNICALL*)(JavaVM**, void**, void*);
    auto getCreated = reinterpret_cast<GetCreatedFn>(dlsym(library, "JNI_GetCreatedJavaVMs"));
    auto create = reinterpret_cast<CreateFn>(dlsym(library, "JNI_CreateJavaVM"));
    if (getCreated == nullptr || create == nullptr) {
        return fail("libjvm.so lacks the invocation functions");
    }

    JavaVM* vm = nullptr;
    jsize count = 0;
    // Something else in the process may have started a VM already. JNI allows no second one, so
    // that VM is adopted.
    if (getCreated(&vm, 1, &count) == JNI_OK && count > 0) {
        setJavaVm(vm);
        return vm;
    }

    std::vector<std::string> texts;
    std::string classPath;
    for (const std::string& entry : options.classPath) {
        classPath += (classPath.empty() ? "" : ":") + entry;
    }
    // Entries a.jar and b.jar become -Djava.class.path=a.jar:b.jar.
    texts.push_back("-Djava.class.path=" + classPath);
    for (const std::string& property : options.properties) {
        texts.push_back("-D" + property);
    }
    // The embedding program keeps its own handlers for interrupt and termination, and the VM
    // leaves no statistics file behind in the temporary directory.
    texts.emplace_back("-Xrs");
    texts.emplace_back("-XX:-UsePerfData");
    for (const std::string& extra : options.extraOptions) {
        texts.push_back(extra);
    }
    // The options point into the strings of texts, so texts must be complete by now: adding to it
    // later could move the strings and leave those pointers dangling.
    std::vector<JavaVMOption> vmOptions(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        vmOptions[i].optionString = texts[i].data();
        vmOptions[i].extraInfo = nullptr;
    }
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(vmOptions.size());
    args.options = vmOptions.data();
    // An option the VM does not know makes creation fail instead of being skipped, so a mistyped
    // extra option shows up as an error.
    args.ignoreUnrecognized = JNI_FALSE;

    JNIEnv* env = nullptr;
    // On success the calling thread is attached to the VM as its main thread.
    jint status = create(&vm, reinterpret_cast<void**>(&env), &args);
    if (status != JNI_OK) {
        return fail("JNI_CreateJavaVM failed (" + std::to_string(status) + ")");
    }
    setJavaVm(vm);
    return vm;
}

} // namespace zen::jni
