// A Java VM whose classes are the page's JavaScript: the web edition's host behind the same JNI
// seam a phone's host is reached through. A class "a/b/C" is the page's object
// Module.zenClasses["a/b/C"]; its static methods are the object's functions, called with the
// arguments as JavaScript values (strings, numbers, booleans, arrays, null) and answering one.
// Natives registered on a class are called from the page with Module.zenNative(class, name, args).
//
// Only what the engine and the game ask of a VM is there: classes, static methods, strings,
// string and int arrays, natives, and exceptions for what the page lacks or throws.
#pragma once

#include <jni.h>

namespace zen::web {

// The page's VM, made on first use.
[[nodiscard]] JavaVM* scriptJavaVm();

} // namespace zen::web
