// Cost of one host call through NativeControllerJni against its baseline, the bare JNI call with
// the class (a global reference) and the method id looked up once, as JNI code usually keeps them.
// The bare calls that look both up each time show what that saves.
#include "enginehost/jvm/EmbeddedJavaVm.h"
#include "platform/NativeControllerJni.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Written with slashes, the form FindClass takes. The bare calls and setHostClass share this name,
// so both sides of a comparison reach the same Java class.
constexpr const char* kHost = "org/zindrel/bench/BenchHost";

// Takes the second number of statm, the resident pages, and multiplies by the page size in KiB:
// with 4096-byte pages, 2000 pages give 2000 * 4 = 8000. If the file cannot be read the result is
// 0.
long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The host class as a global reference with one of its static methods, looked up once.
struct CachedMethod {
    // Needs a running JVM. The lookups are not checked, so `name` and `signature` must match a
    // static method of kHost exactly.
    CachedMethod(const char* name, const char* signature)
    {
        JNIEnv* env = zen::jni::env();
        jclass local = env->FindClass(kHost);
        // A local reference belongs to the current thread and native frame. The global one stays
        // valid until it is deleted, and by keeping the class loaded it also keeps the method id
        // usable.
        cls = static_cast<jclass>(env->NewGlobalRef(local));
        env->DeleteLocalRef(local);
        id = env->GetStaticMethodID(cls, name, signature);
    }
    ~CachedMethod() { zen::jni::env()->DeleteGlobalRef(cls); }
    // A copy would delete the same global reference a second time in its destructor.
    CachedMethod(const CachedMethod&) = delete;
    CachedMethod& operator=(const CachedMethod&) = delete;
    jclass cls = nullptr;
    jmethodID id = nullptr;
};

// The floor for BM_HostBooleanCall: the lookup happens before the loop, so a pass is the JNI call
// alone.
void BM_BareBooleanCall(benchmark::State& state)
{
    JNIEnv* env = zen::jni::env();
    CachedMethod method("interstitialIsLoaded", "()Z");
    for (auto _ : state) {
        benchmark::DoNotOptimize(env->CallStaticBooleanMethod(method.cls, method.id));
    }
}
BENCHMARK(BM_BareBooleanCall);

void BM_BareStringArgumentCall(benchmark::State& state)
{
    JNIEnv* env = zen::jni::env();
    CachedMethod method("openURL", "(Ljava/lang/String;)V");
    const char* url = "https://zindrel.example/apps?app_id=3";
    for (auto _ : state) {
        // The Java string is made inside the loop because the host call it is compared with also
        // starts from C text each time.
        jstring text = env->NewStringUTF(url);
        env->CallStaticVoidMethod(method.cls, method.id, text);
        // Control does not return to Java between passes, so nothing would free the local
        // references by itself; without this they would pile up for the whole run.
        env->DeleteLocalRef(text);
    }
}
BENCHMARK(BM_BareStringArgumentCall);

void BM_BareStringResultCall(benchmark::State& state)
{
    JNIEnv* env = zen::jni::env();
    CachedMethod method("dravikUUID", "()Ljava/lang/String;");
    for (auto _ : state) {
        auto text = static_cast<jstring>(env->CallStaticObjectMethod(method.cls, method.id));
        const char* chars = env->GetStringUTFChars(text, nullptr);
        // The characters are valid only until they are released, so they are copied first. The
        // copy also makes the result a C++ string that outlives the Java one.
        std::string copy(chars);
        env->ReleaseStringUTFChars(text, chars);
        env->DeleteLocalRef(text);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_BareStringResultCall);

void BM_BareBooleanCallWithLookup(benchmark::State& state)
{
    JNIEnv* env = zen::jni::env();
    for (auto _ : state) {
        // Both lookups are repeated in every pass. The difference from BM_BareBooleanCall is what
        // keeping the class and method id saves.
        jclass cls = env->FindClass(kHost);
        jmethodID id = env->GetStaticMethodID(cls, "interstitialIsLoaded", "()Z");
        jboolean loaded = env->CallStaticBooleanMethod(cls, id);
        env->DeleteLocalRef(cls);
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_BareBooleanCallWithLookup);

void BM_HostBooleanCall(benchmark::State& state)
{
    // Set before the loop, so that naming the class is not part of the measured call. Each host
    // benchmark does this itself and so can run alone under a filter.
    NativeControllerJni::setHostClass(kHost);
    for (auto _ : state) {
        benchmark::DoNotOptimize(NativeControllerJni::interstitialIsLoaded());
    }
}
BENCHMARK(BM_HostBooleanCall);

void BM_BareStringArgumentCallWithLookup(benchmark::State& state)
{
    JNIEnv* env = zen::jni::env();
    const char* url = "https://zindrel.example/apps?app_id=3";
    for (auto _ : state) {
        jclass cls = env->FindClass(kHost);
        jmethodID id = env->GetStaticMethodID(cls, "openURL", "(Ljava/lang/String;)V");
        jstring text = env->NewStringUTF(url);
        env->CallStaticVoidMethod(cls, id, text);
        env->DeleteLocalRef(text);
        env->DeleteLocalRef(cls);
    }
}
BENCHMARK(BM_BareStringArgumentCallWithLookup);

void BM_HostStringArgumentCall(benchmark::State& state)
{
    NativeControllerJni::setHostClass(kHost);
    for (auto _ : state) {
        NativeControllerJni::openURL("https://zindrel.example/apps?app_id=3");
    }
}
BENCHMARK(BM_HostStringArgumentCall);

void BM_BareStringResultCallWithLookup(benchmark::State& state)
{
    JNIEnv* env = zen::jni::env();
    for (auto _ : state) {
        jclass cls = env->FindClass(kHost);
        jmethodID id = env->GetStaticMethodID(cls, "dravikUUID", "()Ljava/lang/String;");
        auto text = static_cast<jstring>(env->CallStaticObjectMethod(cls, id));
        const char* chars = env->GetStringUTFChars(text, nullptr);
        std::string copy(chars);
        env->ReleaseStringUTFChars(text, chars);
        // Each pass makes two local references, the string and the class, and both have to go
        // before the next one.
        env->DeleteLocalRef(text);
        env->DeleteLocalRef(cls);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_BareStringResultCallWithLookup);

void BM_HostStringResultCall(benchmark::State& state)
{
    NativeControllerJni::setHostClass(kHost);
    for (auto _ : state) {
        benchmark::DoNotOptimize(NativeControllerJni::dravikUUID());
    }
}
BENCHMARK(BM_HostStringResultCall);

} // namespace

// Written out in place of BENCHMARK_MAIN because the JVM has to be up before a benchmark asks for
// its JNIEnv. Its start is measured here once, as it is not something a loop could repeat.
int main(int argc, char** argv)
{
    // The memory and the clock are read before the JVM is touched, so that the later differences
    // cover its whole start.
    long before = residentKiB();
    auto start = std::chrono::steady_clock::now();
    zen::jni::JavaVmOptions options;
    options.classPath = {ZINDREL_BENCH_HOST_JAR};
    std::string error;
    if (zen::jni::startJavaVm(options, &error) == nullptr) {
        std::fprintf(stderr, "bench_jni: no JVM: %s\n", error.c_str());
        // No benchmark here can work without a JVM, so the program ends with the reason and a
        // failure code.
        return 1;
    }
    double createMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    long added = residentKiB() - before;
    // Context entries are printed once with the report's header, which suits figures that belong
    // to the process and not to one benchmark.
    benchmark::AddCustomContext("jvm_create_ms", std::to_string(createMs));
    benchmark::AddCustomContext("jvm_resident_added_kib", std::to_string(added));

    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv; whatever is left is reported and ends the
    // run, so a mistyped flag does not pass unnoticed.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
