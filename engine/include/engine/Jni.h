// Java Native Interface support: the process's Java VM, the calling thread's environment, static
// method look-up and text conversion. An edition without a Java host starts a VM in its own
// process through enginehost/jvm/EmbeddedJavaVm.h.
#pragma once

#include <jni.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zen::jni {

// The process's VM: set by JNI_OnLoad when a Java host loads the engine, or by the embedded VM's start.
void setJavaVm(JavaVM* vm);
[[nodiscard]] JavaVM* javaVm();

// Runs `start` (creating the VM and setting up what the program needs of it) on a thread of its
// own, so that a program can start its Java host beside its first frames. Until `start` returns,
// javaVm() and env() on every other thread wait for it: no call finds the VM half set up. The
// thread is detached from the VM when `start` returns; the future answers what it returned.
[[nodiscard]] std::shared_future<bool> startJavaVmBeside(std::function<bool()> start);

// The calling thread's environment, attaching the thread to the VM on first use (it is detached
// again when the thread ends). Null when there is no VM.
[[nodiscard]] JNIEnv* env();

// If an exception is pending: logs one line naming `context` and the exception, clears it and
// returns true. Never leaves an exception pending.
bool clearPendingException(JNIEnv* env, const char* context);

// A static method found by class, name and signature. Owns the local reference to the class and
// deletes it when it goes away, so a caller cannot leak it on an early return.
class StaticMethod {
public:
    StaticMethod() = default;
    StaticMethod(JNIEnv* env, jclass cls, jmethodID id) : m_env(env), m_class(cls), m_id(id) {}
    ~StaticMethod() { reset(); }
    StaticMethod(StaticMethod&& other) noexcept;
    StaticMethod& operator=(StaticMethod&& other) noexcept;
    StaticMethod(const StaticMethod&) = delete;
    StaticMethod& operator=(const StaticMethod&) = delete;

    [[nodiscard]] JNIEnv* env() const { return m_env; }
    [[nodiscard]] jclass cls() const { return m_class; }
    [[nodiscard]] jmethodID id() const { return m_id; }
    void reset();

private:
    JNIEnv* m_env = nullptr;
    jclass m_class = nullptr;
    jmethodID m_id = nullptr;
};

// Looks up a static method of a class given by its JNI name ("org/zindrel/app/Host"). On failure
// (no VM, no class, no method) logs one line, leaves no exception pending and returns nullopt.
[[nodiscard]] std::optional<StaticMethod> findStaticMethod(const char* className, const char* name,
                                                           const char* signature);

// The static methods of a class named at run time (a host class the embedding program may
// change). The class is looked up on first use and held by a global reference, so that it stays
// loaded and valid on every thread; each method id is looked up once beside it. A new class name
// or another VM makes every lookup happen again. A failed lookup is logged (as findStaticMethod
// logs it) and not kept: the next call tries again. The class name is changed before calls
// start, or on the thread that makes them.
class StaticMethodTable {
public:
    // One method of the table, usually a static object beside the call that uses it.
    class Entry {
    public:
        constexpr Entry(const char* name, const char* signature) : m_name(name), m_signature(signature) {}
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        [[nodiscard]] const char* name() const { return m_name; }

    private:
        friend class StaticMethodTable;
        const char* m_name;
        const char* m_signature;
        std::atomic<jmethodID> m_id{nullptr};
        std::atomic<uint64_t> m_generation{0};
    };
    // Valid for the calling thread; the class reference is the table's own.
    struct Bound {
        JNIEnv* env;
        jclass cls;
        jmethodID id;
    };

    explicit StaticMethodTable(std::string className) : m_className(std::move(className)) {}
    ~StaticMethodTable();
    StaticMethodTable(const StaticMethodTable&) = delete;
    StaticMethodTable& operator=(const StaticMethodTable&) = delete;

    void setClassName(std::string className);
    [[nodiscard]] const std::string& className() const { return m_className; }

    // Nullopt when there is no VM or the class or the method cannot be found.
    [[nodiscard]] std::optional<Bound> find(Entry& entry);

private:
    std::optional<Bound> lookUp(JNIEnv* env, Entry& entry);
    void dropClass();

    std::mutex m_mutex; // held while looking up and while the class changes
    std::string m_className;
    std::atomic<jclass> m_class{nullptr}; // a global reference of m_vm
    std::atomic<JavaVM*> m_vm{nullptr};
    std::atomic<uint64_t> m_generation{1}; // the entries' ids are good when they carry this
};

// A new local reference to a Java string made from UTF-8 (bytes that are not UTF-8 become U+FFFD).
// Null for a null pointer; also null, with no exception left pending, when the VM cannot create it.
[[nodiscard]] jstring newString(JNIEnv* env, const char* utf8);

// Standard UTF-8 of a Java string; "" for null.
[[nodiscard]] std::string toUtf8(JNIEnv* env, jstring text);
// The UTF-16 units for UTF-8 text, with U+FFFD for every malformed sequence.
[[nodiscard]] std::u16string utf8ToUtf16(std::string_view utf8);
[[nodiscard]] std::string utf16ToUtf8(std::u16string_view utf16);

// The helper class may ask the native side to quit (the desktop's exit ad does). Registers the
// native method "nativeRequestQuit" ()V on `helperClass`; `handler` runs on the thread that calls
// it. Returns false (after logging) when the class or its method declaration is missing.
bool registerQuitHandler(const char* helperClass, std::function<void()> handler);

} // namespace zen::jni
