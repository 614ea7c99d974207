/*
 * Starts one Java VM for the test process on the first call of env() and gives tests small helpers
 * that call static Java methods through JNI. Before the VM starts, a shell script that logs its
 * arguments is written to a temporary directory and put first on PATH, so that addresses opened
 * from Java land in a file the tests can read. The string and property helpers call env() first,
 * so they start the VM when a test has not done so yet.
 */
#include "JvmFixture.h"

#include "enginehost/jvm/EmbeddedJavaVm.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace testjvm {

namespace {

// A function-local static, so the directory is made on first use and the script and its log share
// it until the process ends.
testsupport::TempDir& openerDir()
{
    static testsupport::TempDir dir;
    return dir;
}

// Java takes its environment from the process when it starts, so the opener goes first.
void installOpener()
{
    std::filesystem::path script = openerDir().path() / "xdg-open";
    // The unnamed stream closes at the end of the statement, so the script is complete on disk
    // before it is made executable. printf repeats its format for each argument, so a call with
    // one address appends one line.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" << openerLog() << "\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    std::string joined = openerDir().path().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
    setenv("PATH", joined.c_str(), 1);
}

} // namespace

const std::string& openerLog()
{
    static const std::string log = (openerDir().path() / "opened.txt").string();
    return log;
}

JNIEnv* env()
{
    // The initializer runs once, even when threads race for it, and its result is kept: after a
    // failed start vm stays null, and later calls fail again without another attempt.
    static JavaVM* vm = [] {
        installOpener();
        zen::jni::JavaVmOptions options;
        options.classPath = {ZINDREL_TEST_HOST_JAR, ZINDREL_HOST_JAR_PATH};
        // -Xcheck:jni turns misuse of the interface (a call with an exception pending, a bad
        // reference) into a report or an abort instead of silent damage.
        options.extraOptions = {"-Xmx64m", "-XX:+UseSerialGC", "-Xcheck:jni"};
        std::string error;
        JavaVM* created = zen::jni::startJavaVm(options, &error);
        EXPECT_NE(created, nullptr) << error;
        return created;
    }();
    if (vm == nullptr) {
        ADD_FAILURE() << "no JVM";
        return nullptr;
    }
    // Fetched on each call and not stored, because a JNIEnv belongs to one thread.
    return zen::jni::env();
}

std::string callString(const char* cls, const char* name)
{
    env();
    auto method = zen::jni::findStaticMethod(cls, name, "()Ljava/lang/String;");
    if (!method) {
        ADD_FAILURE() << cls << "." << name << " missing";
        return {};
    }
    auto text = static_cast<jstring>(method->env()->CallStaticObjectMethod(method->cls(), method->id()));
    EXPECT_FALSE(zen::jni::clearPendingException(method->env(), name));
    std::string result = zen::jni::toUtf8(method->env(), text);
    // No Java caller's frame ends here to free local references, so they are released by hand.
    method->env()->DeleteLocalRef(text);
    return result;
}

void setProperty(const char* name, const char* value)
{
    JNIEnv* e = env();
    auto method = zen::jni::findStaticMethod("java/lang/System", "setProperty",
                                             "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    ASSERT_TRUE(method);
    jstring n = zen::jni::newString(e, name);
    jstring v = zen::jni::newString(e, value);
    jobject old = e->CallStaticObjectMethod(method->cls(), method->id(), n, v);
    EXPECT_FALSE(zen::jni::clearPendingException(e, "setProperty"));
    // System.setProperty returns the previous value, or null when there was none, and that is a
    // local reference too.
    e->DeleteLocalRef(old);
    e->DeleteLocalRef(n);
    e->DeleteLocalRef(v);
}

void clearProperty(const char* name)
{
    JNIEnv* e = env();
    auto method = zen::jni::findStaticMethod("java/lang/System", "clearProperty",
                                             "(Ljava/lang/String;)Ljava/lang/String;");
    ASSERT_TRUE(method);
    jstring n = zen::jni::newString(e, name);
    jobject old = e->CallStaticObjectMethod(method->cls(), method->id(), n);
    EXPECT_FALSE(zen::jni::clearPendingException(e, "clearProperty"));
    e->DeleteLocalRef(old);
    e->DeleteLocalRef(n);
}

} // namespace testjvm
