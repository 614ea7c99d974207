// A Java VM inside this process, for editions that have no Java host of their own (the desktop
// edition, the tests): the JDK is found on this machine and loaded with dlopen.
#pragma once

#include "engine/Jni.h"

#include <string>
#include <vector>

namespace zen::jni {

struct JavaVmOptions {
    std::vector<std::string> classPath;    // jars and directories
    std::vector<std::string> properties;   // "name=value", passed as -Dname=value
    std::vector<std::string> extraOptions; // passed as they are, e.g. "-Xmx64m"
};

// Where libjvm.so is looked for, first match wins: $JAVA_HOME/lib/server, then the Debian JDK 17.
[[nodiscard]] std::vector<std::string> libjvmCandidates();

// Loads libjvm with dlopen and creates the VM, or adopts one that already exists in the process
// (a process can hold only one). Sets it as the process's VM. On failure returns null and, if
// `error` is given, says why.
JavaVM* startJavaVm(const JavaVmOptions& options, std::string* error = nullptr);

} // namespace zen::jni
