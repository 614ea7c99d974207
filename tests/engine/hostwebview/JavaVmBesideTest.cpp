#include "engine/Jni.h"
#include "enginehost/jvm/EmbeddedJavaVm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

namespace jni = zen::jni;

// A host started beside the caller: the VM exists part way through the start, and what the host
// sets up after it (natives, here a flag) must be there before any other thread reaches the VM.
TEST(JavaVmBeside, OtherThreadsReachTheVmOnlyOnceTheStartHasReturnedAndTheStartItselfDoesNotWait)
{
    std::atomic<bool> setUp{false};
    std::shared_future<bool> start = jni::startJavaVmBeside([&setUp] {
        jni::JavaVmOptions options;
        options.extraOptions = {"-Xmx32m", "-XX:+UseSerialGC"};
        std::string error;
        bool made = jni::startJavaVm(options, &error) != nullptr;
        EXPECT_TRUE(made) << error;
        bool ownCallAnswered = jni::env() != nullptr; // would never return if the start waited on itself
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        setUp = true;
        return made && ownCallAnswered;
    });

    JNIEnv* env = jni::env();
    EXPECT_TRUE(setUp) << "a call found the VM before the host had set it up";
    ASSERT_NE(env, nullptr);
    EXPECT_TRUE(start.get());
    jclass string = env->FindClass("java/lang/String");
    EXPECT_NE(string, nullptr);
    env->DeleteLocalRef(string);
    EXPECT_EQ(jni::javaVm(), jni::javaVm()) << "later calls answer at once";
}

} // namespace
