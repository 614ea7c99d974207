/*
 * Reads four inset values from a Java helper class in two steps: a yes/no question first, then the
 * array itself. A missing method, a thrown exception, a "no" or a short array ends the query with
 * nullopt.
 */
#include "platform/CutoutInsets.h"

#include "engine/Jni.h"
#include "engine/Log.h"

#include <array>

namespace CutoutInsets {

std::optional<std::array<int, 4>> Query(const std::string& helperClass)
{
    auto enabled = zen::jni::findStaticMethod(helperClass.c_str(), "isCutoutEnabled", "()Z");
    if (!enabled) {
        return std::nullopt;
    }
    JNIEnv* env = enabled->env();
    bool on = env->CallStaticBooleanMethod(enabled->cls(), enabled->id()) == JNI_TRUE;
    if (zen::jni::clearPendingException(env, "isCutoutEnabled") || !on) {
        return std::nullopt;
    }
    // Lets go of the first lookup before the second starts; env stays usable because it belongs to
    // the thread, not to the lookup.
    enabled.reset();

    auto insets = zen::jni::findStaticMethod(helperClass.c_str(), "getSafeInsets", "()[I");
    if (!insets) {
        return std::nullopt;
    }
    auto array = static_cast<jintArray>(env->CallStaticObjectMethod(insets->cls(), insets->id()));
    if (zen::jni::clearPendingException(env, "getSafeInsets") || array == nullptr) {
        return std::nullopt;
    }
    std::optional<std::array<int, 4>> result;
    // Longer arrays are accepted and cut to their first four values; an array of 3 is logged and
    // gives nullopt.
    if (env->GetArrayLength(array) >= 4) {
        std::array<jint, 4> v{};
        env->GetIntArrayRegion(array, 0, 4, v.data());
        result = std::array<int, 4>{v[0], v[1], v[2], v[3]};
    } else {
        zen::log("getSafeInsets: expected 4 values, got %d", static_cast<int>(env->GetArrayLength(array)));
    }
    // Freed by hand, since a native thread that does not return to Java would keep the reference.
    env->DeleteLocalRef(array);
    return result;
}

} // namespace CutoutInsets
