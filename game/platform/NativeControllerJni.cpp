#include "platform/NativeControllerJni.h"

#include "engine/Jni.h"

#include <zindrel/Settings.h>

#include <array>
#include <type_traits>

namespace {

std::string& hostClassName()
{
    static std::string name = settings::kHostClass;
    return name;
}

// The Java values of one call; the strings it creates are local references deleted with it.
template <size_t N> class JavaArgs {
public:
    explicit JavaArgs(JNIEnv* env) : m_env(env) {}
    ~JavaArgs()
    {
        for (size_t i = 0; i < m_strings; ++i) {
            m_env->DeleteLocalRef(m_local[i]);
        }
    }
    JavaArgs(const JavaArgs&) = delete;
    JavaArgs& operator=(const JavaArgs&) = delete;

    void add(const char* text)
    {
        jvalue& v = m_values[m_count++];
        v.l = nullptr;
        if (text == nullptr) {
            return;
        }
        jstring s = zen::jni::newString(m_env, text);
        if (s == nullptr) {
            m_ok = false;
            return;
        }
        m_local[m_strings++] = s;
        v.l = s;
    }
    void add(int value) { m_values[m_count++].i = value; }
    void add(long value) { m_values[m_count++].j = static_cast<jlong>(value); }

    [[nodiscard]] bool ok() const { return m_ok; }
    [[nodiscard]] const jvalue* values() const { return N == 0 ? nullptr : m_values.data(); }

private:
    JNIEnv* m_env;
    std::array<jvalue, N == 0 ? 1 : N> m_values{};
    std::array<jstring, N == 0 ? 1 : N> m_local{};
    size_t m_count = 0;
    size_t m_strings = 0;
    bool m_ok = true;
};

// Looks the method up on every call (the host class may be replaced at run time), converts the
// arguments, calls, and answers `fallback` on any failure along the way.
template <typename R, typename... Args>
R callHost(const char* name, const char* signature, R fallback, Args... args)
{
    auto method = zen::jni::findStaticMethod(hostClassName().c_str(), name, signature);
    if (!method) {
        return fallback;
    }
    JNIEnv* env = method->env();
    JavaArgs<sizeof...(Args)> java(env);
    (java.add(args), ...);
    if (!java.ok()) {
        return fallback;
    }
    jclass cls = method->cls();
    jmethodID id = method->id();
    R result = fallback;
    if constexpr (std::is_same_v<R, bool>) {
        result = env->CallStaticBooleanMethodA(cls, id, java.values()) == JNI_TRUE;
    } else if constexpr (std::is_same_v<R, int>) {
        result = env->CallStaticIntMethodA(cls, id, java.values());
    } else if constexpr (std::is_same_v<R, float>) {
        result = env->CallStaticFloatMethodA(cls, id, java.values());
    } else if constexpr (std::is_same_v<R, std::string>) {
        auto text = static_cast<jstring>(env->CallStaticObjectMethodA(cls, id, java.values()));
        if (text != nullptr) {
            if (!env->ExceptionCheck()) {
                result = zen::jni::toUtf8(env, text);
            }
            env->DeleteLocalRef(text);
        }
    } else {
        static_assert(std::is_same_v<R, std::nullptr_t>, "unsupported host result type");
        env->CallStaticVoidMethodA(cls, id, java.values());
    }
    if (zen::jni::clearPendingException(env, name)) {
        return fallback;
    }
    return result;
}

template <typename... Args> void callHostVoid(const char* name, const char* signature, Args... args)
{
    callHost<std::nullptr_t>(name, signature, nullptr, args...);
}

} // namespace

void NativeControllerJni::setHostClass(std::string jniName)
{
    hostClassName() = std::move(jniName);
}

const std::string& NativeControllerJni::hostClass()
{
    return hostClassName();
}

void NativeControllerJni::openURL(const char* url)
{
    callHostVoid("openURL", "(Ljava/lang/String;)V", url);
}

void NativeControllerJni::review()
{
    callHostVoid("review", "()V");
}

void NativeControllerJni::share(const char* title, const char* message, const char* extra)
{
    callHostVoid("share", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", title, message, extra);
}

std::string NativeControllerJni::dravikUUID()
{
    return callHost<std::string>("dravikUUID", "()Ljava/lang/String;", std::string());
}

void NativeControllerJni::firebaseEventContentSelect(const char* contentType, const char* itemId)
{
    callHostVoid("firebaseEventContentSelect", "(Ljava/lang/String;Ljava/lang/String;)V", contentType,
                 itemId);
}

void NativeControllerJni::firebaseEventLevel(long level, const char* character)
{
    callHostVoid("firebaseEventLevel", "(JLjava/lang/String;)V", level, character);
}

void NativeControllerJni::firebaseEventTutorialBegin()
{
    callHostVoid("firebaseEventTutorialBegin", "()V");
}

void NativeControllerJni::firebaseEventTutorialComplete()
{
    callHostVoid("firebaseEventTutorialComplete", "()V");
}

void NativeControllerJni::firebaseEventSpendCurrency(const char* itemName, const char* currency, long value)
{
    callHostVoid("firebaseEventSpendCurrency", "(Ljava/lang/String;Ljava/lang/String;J)V", itemName, currency,
                 value);
}

void NativeControllerJni::bannerLoad()
{
    callHostVoid("bannerLoad", "()V");
}

void NativeControllerJni::bannerSetVisible(int visible)
{
    callHostVoid("bannerSetVisible", "(I)V", visible);
}

void NativeControllerJni::interstitialLoad()
{
    callHostVoid("interstitialLoad", "()V");
}

bool NativeControllerJni::interstitialIsLoaded()
{
    return callHost("interstitialIsLoaded", "()Z", false);
}

bool NativeControllerJni::interstitialIsLoading()
{
    return callHost("interstitialIsLoading", "()Z", false);
}

void NativeControllerJni::interstitialDisplay()
{
    callHostVoid("interstitialDisplay", "()V");
}

bool NativeControllerJni::interstitialIsClose()
{
    return callHost("interstitialIsClose", "()Z", false);
}

void NativeControllerJni::movieRewardLoad()
{
    callHostVoid("movieRewardLoad", "()V");
}

bool NativeControllerJni::movieRewardIsLoaded()
{
    return callHost("movieRewardIsLoaded", "()Z", false);
}

bool NativeControllerJni::movieRewardIsLoading()
{
    return callHost("movieRewardIsLoading", "()Z", false);
}

void NativeControllerJni::movieRewardDisplay()
{
    callHostVoid("movieRewardDisplay", "()V");
}

bool NativeControllerJni::movieRewardIsClose()
{
    return callHost("movieRewardIsClose", "()Z", false);
}

bool NativeControllerJni::movieRewardIsReward()
{
    return callHost("movieRewardIsReward", "()Z", false);
}

void NativeControllerJni::exitAdDisplay()
{
    callHostVoid("exitAdDisplay", "()V");
}

void NativeControllerJni::showConsentForm()
{
    callHostVoid("showConsentForm", "()V");
}

int NativeControllerJni::getPersonalizedAds()
{
    return callHost("getPersonalizedAds", "()I", 0);
}

bool NativeControllerJni::gdprIsEEArea()
{
    return callHost("gdprIsEEArea", "()Z", false);
}

float NativeControllerJni::getDensity()
{
    return callHost("getDensity", "()F", 1.0F);
}
