/*
 * Connects the engine to a Java VM: it keeps the VM pointer, gives each thread its JNIEnv, finds
 * static methods, converts strings and passes Java's quit request to a C++ handler. setJavaVm() or
 * JNI_OnLoad must supply the VM first; until then env() is null and the method lookups come back
 * empty. A failing JNI call can leave an exception pending, so failures go through
 * clearPendingException(), which logs and clears it before further calls. StaticMethod carries a
 * local class reference for one thread, while StaticMethodTable caches a global one for use from
 * any thread.
 */
#include "engine/Jni.h"

#include "engine/Log.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace zen::jni {

namespace {

std::atomic<JavaVM*> g_vm{nullptr};

// Detaches, at thread exit, a thread that env() attached. Threads the VM attached itself (the one
// that created it, Java threads calling down) are left alone.
struct ThreadAttachment {
    JavaVM* vm = nullptr;
    ~ThreadAttachment()
    {
        if (vm != nullptr) {
            vm->DetachCurrentThread();
        }
    }
};

// Its vm stays null until env() attaches the thread, so other threads are not detached at exit.
thread_local ThreadAttachment t_attachment;

// Name of the pending exception's class and its message, for the log line.
std::string describe(JNIEnv* env, jthrowable error)
{
    // The caller must have cleared the exception already, as the JNI calls below may not run with
    // one pending. If the lookup or toString() fails, this plain word is what gets logged.
    std::string text = "exception";
    jclass throwableClass = env->FindClass("java/lang/Throwable");
    if (throwableClass == nullptr) {
        env->ExceptionClear();
        return text;
    }
    jmethodID toString = env->GetMethodID(throwableClass, "toString", "()Ljava/lang/String;");
    if (toString != nullptr) {
        auto described = static_cast<jstring>(env->CallObjectMethod(error, toString));
        if (env->ExceptionCheck()) {
            env->ExceptionClear();
        } else if (described != nullptr) {
            text = toUtf8(env, described);
            env->DeleteLocalRef(described);
        }
    } else {
        env->ExceptionClear();
    }
    env->DeleteLocalRef(throwableClass);
    return text;
}

std::function<void()> g_quitHandler;
// Guards g_quitHandler, which Java may read on one thread while registerQuitHandler() replaces it
// on another.
std::mutex g_quitMutex;

void JNICALL nativeRequestQuit(JNIEnv*, jclass)
{
    std::function<void()> handler;
    {
        std::lock_guard lock(g_quitMutex);
        // Copied under the lock and called outside it: a handler that registered another would
        // otherwise deadlock on the mutex.
        handler = g_quitHandler;
    }
    if (handler) {
        handler();
    }
}

} // namespace

void setJavaVm(JavaVM* vm)
{
    g_vm.store(vm);
}

JavaVM* javaVm()
{
    return g_vm.load();
}

// The result is valid on the calling thread only, so it must not be stored for another. Null means
// no VM, an unsupported version or a failed attachment.
JNIEnv* env()
{
    JavaVM* vm = g_vm.load();
    if (vm == nullptr) {
        return nullptr;
    }
    void* found = nullptr;
    jint status = vm->GetEnv(&found, JNI_VERSION_1_6);
    if (status == JNI_OK) {
        return static_cast<JNIEnv*>(found);
    }
    if (status != JNI_EDETACHED) {
        log("JNI: GetEnv failed (%d)", static_cast<int>(status));
        return nullptr;
    }
    JNIEnv* attached = nullptr;
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&attached), nullptr) != JNI_OK) {
        log("JNI: could not attach the thread to the VM");
        return nullptr;
    }
    // Recorded only after this function's own attachment succeeded, which obliges the thread to
    // detach before it ends.
    t_attachment.vm = vm;
    return attached;
}

// Returns true when there was an exception, now logged and cleared. Callers use false to log a
// message of their own.
bool clearPendingException(JNIEnv* env, const char* context)
{
    if (env == nullptr || !env->ExceptionCheck()) {
        return false;
    }
    jthrowable error = env->ExceptionOccurred();
    // Cleared before describe(), which makes JNI calls of its own; the local reference in error
    // keeps the exception alive meanwhile.
    env->ExceptionClear();
    std::string text = describe(env, error);
    env->DeleteLocalRef(error);
    log("JNI: %s: %s", context, text.c_str());
    return true;
}

StaticMethod::StaticMethod(StaticMethod&& other) noexcept
    : m_env(other.m_env), m_class(other.m_class), m_id(other.m_id)
{
    // The local reference now belongs to this object alone, so it cannot be deleted twice.
    other.m_class = nullptr;
    other.m_id = nullptr;
}

StaticMethod& StaticMethod::operator=(StaticMethod&& other) noexcept
{
    if (this != &other) {
        reset();
        m_env = other.m_env;
        m_class = other.m_class;
        m_id = other.m_id;
        other.m_class = nullptr;
        other.m_id = nullptr;
    }
    return *this;
}

// The reference is local to the thread of m_env, so this has to run on that thread. A second call
// finds null and does nothing.
void StaticMethod::reset()
{
    if (m_class != nullptr && m_env != nullptr) {
        m_env->DeleteLocalRef(m_class);
    }
    m_class = nullptr;
    m_id = nullptr;
}

// Empty on failure, with the reason logged and no exception left pending. The result holds a local
// reference, so it should be used on this thread and not kept for others.
std::optional<StaticMethod> findStaticMethod(const char* className, const char* name, const char* signature)
{
    JNIEnv* e = env();
    if (e == nullptr) {
        return std::nullopt;
    }
    jclass cls = e->FindClass(className);
    if (cls == nullptr) {
        if (!clearPendingException(e, className)) {
            log("JNI: class %s not found", className);
        }
        return std::nullopt;
    }
    jmethodID id = e->GetStaticMethodID(cls, name, signature);
    if (id == nullptr) {
        std::string context = std::string(className) + "." + name + signature;
        if (!clearPendingException(e, context.c_str())) {
            log("JNI: %s not found", context.c_str());
        }
        // No StaticMethod takes over the class on this path, so its reference is released here.
        e->DeleteLocalRef(cls);
        return std::nullopt;
    }
    return StaticMethod(e, cls, id);
}

StaticMethodTable::~StaticMethodTable()
{
    dropClass();
}

void StaticMethodTable::dropClass()
{
    // Both fields are emptied whether or not the reference can be deleted, so a repeated call has
    // nothing left to do.
    jclass cls = m_class.exchange(nullptr);
    JavaVM* vm = m_vm.exchange(nullptr);
    // A reference of a VM that has been replaced cannot be deleted through the new one.
    if (cls != nullptr && vm != nullptr && vm == javaVm()) {
        if (JNIEnv* e = env()) {
            e->DeleteGlobalRef(cls);
        }
    }
}

// Only records the name; the class is looked up at the next find(). The new generation makes ids
// cached in entries stale, as they belong to the old class.
void StaticMethodTable::setClassName(std::string className)
{
    std::lock_guard lock(m_mutex);
    dropClass();
    m_className = std::move(className);
    m_generation.fetch_add(1, std::memory_order_acq_rel);
}

// Takes the mutex only when the cached class or id cannot be used, so repeated calls of a known
// method run without a lock.
std::optional<StaticMethodTable::Bound> StaticMethodTable::find(Entry& entry)
{
    JNIEnv* e = env();
    if (e == nullptr) {
        return std::nullopt;
    }
    // The entry's generation first: it is stored after its id, so a current one vouches for the id.
    if (entry.m_generation.load(std::memory_order_acquire) == m_generation.load(std::memory_order_acquire)) {
        jmethodID id = entry.m_id.load(std::memory_order_acquire);
        jclass cls = m_class.load(std::memory_order_acquire);
        // The VM is compared too, because a class and id from a replaced VM mean nothing in the
        // present one.
        if (id != nullptr && cls != nullptr && m_vm.load(std::memory_order_acquire) == javaVm()) {
            return Bound{e, cls, id};
        }
    }
    std::lock_guard lock(m_mutex);
    return lookUp(e, entry);
}

// Must be called with m_mutex held, as it rewrites the class, the VM and the entry together.
std::optional<StaticMethodTable::Bound> StaticMethodTable::lookUp(JNIEnv* e, Entry& entry)
{
    // Also true on first use, when no VM is recorded yet; then there is no class to drop.
    if (m_vm.load() != javaVm()) {
        dropClass();
        m_generation.fetch_add(1, std::memory_order_acq_rel);
    }
    jclass cls = m_class.load();
    if (cls == nullptr) {
        jclass local = e->FindClass(m_className.c_str());
        if (local == nullptr) {
            if (!clearPendingException(e, m_className.c_str())) {
                log("JNI: class %s not found", m_className.c_str());
            }
            return std::nullopt;
        }
        // A local reference is valid on this thread only, and not for long; the global one can be
        // shared until dropClass() deletes it.
        cls = static_cast<jclass>(e->NewGlobalRef(local));
        e->DeleteLocalRef(local);
        if (cls == nullptr) {
            clearPendingException(e, m_className.c_str());
            return std::nullopt;
        }
        // Stored before the class, so a thread that sees the new class in find() also sees the VM
        // it came from.
        m_vm.store(javaVm());
        m_class.store(cls, std::memory_order_release);
    }
    uint64_t generation = m_generation.load();
    // Another thread may have filled this entry while this one waited for the mutex.
    if (entry.m_generation.load() == generation && entry.m_id.load() != nullptr) {
        return Bound{e, cls, entry.m_id.load()};
    }
    jmethodID id = e->GetStaticMethodID(cls, entry.m_name, entry.m_signature);
    if (id == nullptr) {
        std::string context = m_className + "." + entry.m_name + entry.m_signature;
        if (!clearPendingException(e, context.c_str())) {
            log("JNI: %s not found", context.c_str());
        }
        return std::nullopt;
    }
    // The id must be stored before its generation: the other way round, find() could accept the
    // previous id as current.
    entry.m_id.store(id, std::memory_order_release);
    entry.m_generation.store(generation, std::memory_order_release);
    return Bound{e, cls, id};
}

// Returns a local reference, or null for null input or a failed allocation, whose exception is
// cleared.
jstring newString(JNIEnv* env, const char* utf8)
{
    if (env == nullptr || utf8 == nullptr) {
        return nullptr;
    }
    // Plain ASCII is the same in JNI's modified UTF-8, and the VM converts it without a copy here.
    bool ascii = true;
    for (const char* p = utf8; *p != '\0'; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        jstring text = env->NewStringUTF(utf8);
        if (text == nullptr) {
            clearPendingException(env, "NewStringUTF");
        }
        return text;
    }
    // NewStringUTF expects a character beyond U+FFFF as two three-byte surrogates, not as UTF-8's
    // four bytes, so such text goes over as UTF-16.
    std::u16string units = utf8ToUtf16(utf8);
    jstring text =
        env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
    if (text == nullptr) {
        clearPendingException(env, "NewString");
    }
    return text;
}

std::string toUtf8(JNIEnv* env, jstring text)
{
    if (env == nullptr || text == nullptr) {
        return {};
    }
    // Modified UTF-8 is standard UTF-8 except for U+0000 (C0 80) and characters beyond the BMP
    // (each surrogate as ED xx xx); without those bytes it can be taken as it is.
    const char* chars = env->GetStringUTFChars(text, nullptr);
    if (chars == nullptr) {
        clearPendingException(env, "GetStringUTFChars");
        return {};
    }
    const size_t size = std::strlen(chars);
    // One vectorised scan per byte value; find_first_of would test every character against the set.
    const bool standard = std::memchr(chars, 0xC0, size) == nullptr && std::memchr(chars, 0xED, size) == nullptr;
    // Copied before the release, after which chars may no longer be read.
    std::string modified(chars, size);
    env->ReleaseStringUTFChars(text, chars);
    // 0xED also begins the ordinary characters U+D000 to U+D7FF; text with those takes the longer
    // way below and comes out the same.
    if (standard) {
        return modified;
    }
    jsize length = env->GetStringLength(text);
    std::u16string units(static_cast<size_t>(length), u'\0');
    env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(units.data()));
    if (clearPendingException(env, "GetStringRegion")) {
        return {};
    }
    return utf16ToUtf8(units);
}

// Malformed input never fails the conversion: each bad sequence becomes U+FFFD, and at least one
// byte is consumed on each pass, so the loop ends.
std::u16string utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* end = p + utf8.size();
    auto continuation = [&](const unsigned char* at) { return at < end && (*at & 0xC0) == 0x80; };
    while (p < end) {
        unsigned char lead = *p;
        char32_t cp = 0;
        int extra = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            out.push_back(lead);
            ++p;
            continue;
        }
        // The lead byte tells the length and the smallest code point allowed in it. E2 82 AC
        // starts with cp = 2 and two bytes to come, giving 0x82 and then 0x20AC. C0 80 yields 0,
        // below its minimum of 0x80, and is refused as overlong.
        if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F;
            extra = 1;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F;
            extra = 2;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07;
            extra = 3;
            minimum = 0x10000;
        } else {
            // A stray continuation byte or a lead of F8 and above is replaced on its own.
            out.push_back(u'\uFFFD');
            ++p;
            continue;
        }
        const unsigned char* q = p + 1;
        int taken = 0;
        while (taken < extra && continuation(q)) {
            cp = (cp << 6) | (*q & 0x3F);
            ++q;
            ++taken;
        }
        if (taken < extra || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
            // Resumes at the first byte not taken, so E2 82 41 gives U+FFFD and then the letter A.
            p = q;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: its upper bits 0x3D make D83D, its lower ten 0x200 make DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        p = q;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            // The reverse step: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
            // increment skips the low surrogate.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form, so it is written as U+FFFD.
            cp = 0xFFFD;
        }
        // One to four bytes carry 7, 11, 16 or 21 bits. U+00E9 takes two: C0 | 3 = C3 and 80 | 29
        // = A9, in hex.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// The helper class must declare nativeRequestQuit as a static native method without arguments or
// result, or registration fails.
bool registerQuitHandler(const char* helperClass, std::function<void()> handler)
{
    JNIEnv* e = env();
    if (e == nullptr) {
        log("JNI: no VM to register the quit handler with");
        return false;
    }
    jclass cls = e->FindClass(helperClass);
    if (cls == nullptr) {
        if (!clearPendingException(e, helperClass)) {
            log("JNI: class %s not found", helperClass);
        }
        return false;
    }
    JNINativeMethod method{const_cast<char*>("nativeRequestQuit"), const_cast<char*>("()V"),
                           reinterpret_cast<void*>(&nativeRequestQuit)};
    bool ok = e->RegisterNatives(cls, &method, 1) == JNI_OK;
    if (ok) {
        // Stored only once registration has succeeded, so a failure leaves any earlier handler in
        // place.
        std::lock_guard lock(g_quitMutex);
        g_quitHandler = std::move(handler);
    } else if (!clearPendingException(e, "RegisterNatives nativeRequestQuit")) {
        log("JNI: could not register nativeRequestQuit on %s", helperClass);
    }
    e->DeleteLocalRef(cls);
    return ok;
}

} // namespace zen::jni

// A Java host that loads the engine hands it the VM here.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*)
{
    zen::jni::setJavaVm(vm);
    // The version asked of the VM, the same one env() passes to GetEnv.
    return JNI_VERSION_1_6;
}
