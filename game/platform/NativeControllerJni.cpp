/*
 * Calls static Java methods on one host class and turns a failed call into a default value. Each
 * function that reaches Java keeps a static HostMethod with the Java name and JNI signature and
 * passes it to callHost, directly or through callHostVoid. callHost resolves it in the shared
 * table, packs the arguments into a JavaArgs, picks the JNI call from the C++ result type and
 * clears a thrown exception before returning. Argument types select the jvalue fields, so a
 * function's C++ types must match its signature string.
 */
#include "platform/NativeControllerJni.h"

#include "engine/Jni.h"

#include <zindrel/Settings.h>

#include <array>
#include <type_traits>

namespace {

// The host class and the ids of its methods, each looked up once (again after setHostClass).
// Never destroyed: at exit the VM may already be going down under a static destructor.
zen::jni::StaticMethodTable& host()
{
    static auto* table = new zen::jni::StaticMethodTable(settings::kHostClass);
    return *table;
}

using HostMethod = zen::jni::StaticMethodTable::Entry;

// The Java values of one call; the strings it creates are local references deleted with it.
template <size_t N> class JavaArgs {
public:
    explicit JavaArgs(JNIEnv* env) : m_env(env) {}
    // Frees the strings as soon as the call is over; a native thread that stays in C++ would
    // otherwise pile up local references until their table is full.
    ~JavaArgs()
    {
        for (size_t i = 0; i < m_strings; ++i) {
            m_env->DeleteLocalRef(m_local[i]);
        }
    }
    // A copy would delete the same local references a second time.
    JavaArgs(const JavaArgs&) = delete;
    JavaArgs& operator=(const JavaArgs&) = delete;

    void add(const char* text)
    {
        jvalue& v = m_values[m_count++];
        // Set before the early returns, so a null text and a failed conversion both leave a null
        // reference in the slot.
        v.l = nullptr;
        if (text == nullptr) {
            return;
        }
        jstring s = zen::jni::newString(m_env, text);
        if (s == nullptr) {
            m_ok = false;
            return;
        }
        // Counted apart from m_count because null texts and numbers create no reference: adding
        // "Hi", null and "x" ends with m_count 3 and m_strings 2, so two references are deleted.
        m_local[m_strings++] = s;
        v.l = s;
    }
    void add(int value) { m_values[m_count++].i = value; }
    // The cast widens a 32-bit long to the 64 bits that J in a signature stands for.
    void add(long value) { m_values[m_count++].j = static_cast<jlong>(value); }

    [[nodiscard]] bool ok() const { return m_ok; }
    [[nodiscard]] const jvalue* values() const { return N == 0 ? nullptr : m_values.data(); }

private:
    JNIEnv* m_env;
    // Holds at least one slot, so a call without arguments avoids zero-length arrays; values()
    // then hands JNI a null pointer instead.
    std::array<jvalue, N == 0 ? 1 : N> m_values{};
    std::array<jstring, N == 0 ? 1 : N> m_local{};
    size_t m_count = 0;
    size_t m_strings = 0;
    bool m_ok = true;
};

// Finds the method (looked up on its first call), converts the arguments, calls, and answers
// `fallback` on any failure along the way.
template <typename R, typename... Args> R callHost(HostMethod& method, R fallback, Args... args)
{
    // Trace of firebaseEventLevel(12, "cat"): Args is long and const char*, so JavaArgs has two
    // slots; the first gets j = 12, the second l = the new Java string, and the void branch makes
    // the call.
    auto bound = host().find(method);
    if (!bound) {
        return fallback;
    }
    JNIEnv* env = bound->env;
    JavaArgs<sizeof...(Args)> java(env);
    (java.add(args), ...);
    // A string that could not be created stops the call here, so the host does not mistake it for
    // a null the caller passed on purpose.
    if (!java.ok()) {
        return fallback;
    }
    jclass cls = bound->cls;
    jmethodID id = bound->id;
    R result = fallback;
    if constexpr (std::is_same_v<R, bool>) {
        // jboolean is an 8-bit integer, so it is compared with JNI_TRUE to get a C++ bool.
        result = env->CallStaticBooleanMethodA(cls, id, java.values()) == JNI_TRUE;
    } else if constexpr (std::is_same_v<R, int>) {
        result = env->CallStaticIntMethodA(cls, id, java.values());
    } else if constexpr (std::is_same_v<R, float>) {
        result = env->CallStaticFloatMethodA(cls, id, java.values());
    } else if constexpr (std::is_same_v<R, std::string>) {
        // A method that throws answers null: a string is the method's own answer, and the one
        // exception check below covers both.
        auto text = static_cast<jstring>(env->CallStaticObjectMethodA(cls, id, java.values()));
        if (text != nullptr) {
            result = zen::jni::toUtf8(env, text);
            env->DeleteLocalRef(text);
        }
    } else {
        // nullptr_t stands for a Java void method. Another result type stops the build here
        // instead of reaching a JNI call that does not fit it.
        static_assert(std::is_same_v<R, std::nullptr_t>, "unsupported host result type");
        env->CallStaticVoidMethodA(cls, id, java.values());
    }
    // After a throw the value in result means nothing, so the fallback replaces it. The exception
    // must be cleared because most JNI functions may not be called while one is pending.
    if (zen::jni::clearPendingException(env, method.name())) {
        return fallback;
    }
    return result;
}

template <typename... Args> void callHostVoid(HostMethod& method, Args... args)
{
    // The nullptr is a fallback nobody reads; it lets void methods share the lookup, conversion
    // and exception handling of callHost.
    callHost<std::nullptr_t>(method, nullptr, args...);
}

} // namespace

void NativeControllerJni::setHostClass(std::string jniName)
{
    host().setClassName(std::move(jniName));
}

const std::string& NativeControllerJni::hostClass()
{
    return host().className();
}

void NativeControllerJni::openURL(const char* url)
{
    // Static, so the method is looked up once and not on each call; the functions below do the
    // same.
    static HostMethod method{"openURL", "(Ljava/lang/String;)V"};
    callHostVoid(method, url);
}

void NativeControllerJni::review()
{
    static HostMethod method{"review", "()V"};
    callHostVoid(method);
}

void NativeControllerJni::share(const char* title, const char* message, const char* extra)
{
    static HostMethod method{"share", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"};
    callHostVoid(method, title, message, extra);
}

std::string NativeControllerJni::dravikUUID()
{
    static HostMethod method{"dravikUUID", "()Ljava/lang/String;"};
    return callHost<std::string>(method, std::string());
}

void NativeControllerJni::firebaseEventContentSelect(const char* contentType, const char* itemId)
{
    static HostMethod method{"firebaseEventContentSelect", "(Ljava/lang/String;Ljava/lang/String;)V"};
    callHostVoid(method, contentType, itemId);
}

void NativeControllerJni::firebaseEventLevel(long level, const char* character)
{
    // J pairs with add(long). Passing an int would fill a different jvalue field from the one JNI
    // reads for J.
    static HostMethod method{"firebaseEventLevel", "(JLjava/lang/String;)V"};
    callHostVoid(method, level, character);
}

void NativeControllerJni::firebaseEventTutorialBegin()
{
    static HostMethod method{"firebaseEventTutorialBegin", "()V"};
    callHostVoid(method);
}

void NativeControllerJni::firebaseEventTutorialComplete()
{
    static HostMethod method{"firebaseEventTutorialComplete", "()V"};
    callHostVoid(method);
}

void NativeControllerJni::firebaseEventSpendCurrency(const char* itemName, const char* currency, long value)
{
    static HostMethod method{"firebaseEventSpendCurrency", "(Ljava/lang/String;Ljava/lang/String;J)V"};
    callHostVoid(method, itemName, currency, value);
}

void NativeControllerJni::bannerLoad()
{
    static HostMethod method{"bannerLoad", "()V"};
    callHostVoid(method);
}

void NativeControllerJni::bannerSetVisible(int visible)
{
    static HostMethod method{"bannerSetVisible", "(I)V"};
    callHostVoid(method, visible);
}

void NativeControllerJni::interstitialLoad()
{
    static HostMethod method{"interstitialLoad", "()V"};
    callHostVoid(method);
}

bool NativeControllerJni::interstitialIsLoaded()
{
    static HostMethod method{"interstitialIsLoaded", "()Z"};
    // The fallback's type decides R: false deduces bool and so selects the boolean JNI call, which
    // has to agree with the Z in the signature.
    return callHost(method, false);
}

bool NativeControllerJni::interstitialIsLoading()
{
    static HostMethod method{"interstitialIsLoading", "()Z"};
    return callHost(method, false);
}

void NativeControllerJni::interstitialDisplay()
{
    static HostMethod method{"interstitialDisplay", "()V"};
    callHostVoid(method);
}

bool NativeControllerJni::interstitialIsClose()
{
    static HostMethod method{"interstitialIsClose", "()Z"};
    return callHost(method, false);
}

void NativeControllerJni::movieRewardLoad()
{
    static HostMethod method{"movieRewardLoad", "()V"};
    callHostVoid(method);
}

bool NativeControllerJni::movieRewardIsLoaded()
{
    static HostMethod method{"movieRewardIsLoaded", "()Z"};
    return callHost(method, false);
}

bool NativeControllerJni::movieRewardIsLoading()
{
    static HostMethod method{"movieRewardIsLoading", "()Z"};
    return callHost(method, false);
}

void NativeControllerJni::movieRewardDisplay()
{
    static HostMethod method{"movieRewardDisplay", "()V"};
    callHostVoid(method);
}

bool NativeControllerJni::movieRewardIsClose()
{
    static HostMethod method{"movieRewardIsClose", "()Z"};
    return callHost(method, false);
}

bool NativeControllerJni::movieRewardIsReward()
{
    static HostMethod method{"movieRewardIsReward", "()Z"};
    return callHost(method, false);
}

void NativeControllerJni::exitAdDisplay()
{
    static HostMethod method{"exitAdDisplay", "()V"};
    callHostVoid(method);
}

void NativeControllerJni::showConsentForm()
{
    static HostMethod method{"showConsentForm", "()V"};
    callHostVoid(method);
}

int NativeControllerJni::getPersonalizedAds()
{
    static HostMethod method{"getPersonalizedAds", "()I"};
    // 0 is also the answer when the call fails, so callers can't tell a failure from a host that
    // returns 0.
    return callHost(method, 0);
}

bool NativeControllerJni::gdprIsEEArea()
{
    static HostMethod method{"gdprIsEEArea", "()Z"};
    return callHost(method, false);
}

float NativeControllerJni::getDensity()
{
    static HostMethod method{"getDensity", "()F"};
    // The F suffix matters: a plain 1.0 would deduce double, which callHost rejects at compile
    // time.
    return callHost(method, 1.0F);
}
