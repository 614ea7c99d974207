// The one JVM of a test program, with the test hosts and the desktop host on its class path.
#pragma once

#include "engine/Jni.h"

#include <string>

namespace testjvm {

// Creates the VM on first use; fails the calling test when no VM can be had.
JNIEnv* env();

// A stand-in for the desktop's web opener, first on the VM's PATH: every run appends its
// arguments, one per line, to this file.
[[nodiscard]] const std::string& openerLog();

// The result of a static ()Ljava/lang/String; method; "" on null.
std::string callString(const char* cls, const char* name);
void setProperty(const char* name, const char* value);
void clearProperty(const char* name);

} // namespace testjvm
