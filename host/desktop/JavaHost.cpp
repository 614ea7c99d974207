#include "JavaHost.h"

#include "HostPanels.h"

#include "engine/Jni.h"
#include "engine/Log.h"
#include "enginehost/jvm/EmbeddedJavaVm.h"
#include "server/InstallPaths.h"

#include <zindrel/Settings.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace desktop {

std::string hostClassPath()
{
    return zsrv::findInstalled({"zindrel/java/classes"}, std::string(settings::kBuildDir) + "/host/java/zindrel-host-classes");
}

bool startJavaHost(const JavaHostOptions& options, std::function<void()> onQuit)
{
    std::string classes = hostClassPath();
    std::error_code ec;
    if (!std::filesystem::exists(classes + "/" + settings::kHelperClass + ".class", ec)) {
        zen::log("Java host: %s holds no host classes; running without a host", classes.c_str());
        return false;
    }
    zen::jni::JavaVmOptions vm;
    vm.classPath = {classes};
    vm.properties = {"zindrel.dataDir=" + options.dataDir, std::string("zindrel.storeUrl=") + settings::kStoreUrl};
    std::optional<bool> eeArea = options.eeArea;
    if (const char* set = std::getenv("ZINDREL_EE_AREA"); !eeArea && set != nullptr && set[0] != '\0') {
        eeArea = std::string_view(set) == "1" || std::string_view(set) == "true";
    }
    if (eeArea) {
        vm.properties.push_back(std::string("zindrel.eeArea=") + (*eeArea ? "true" : "false"));
    }
    if (options.insets) {
        const auto& i = *options.insets;
        vm.properties.push_back("zindrel.insets=" + std::to_string(i[0]) + "," + std::to_string(i[1]) + "," +
                                std::to_string(i[2]) + "," + std::to_string(i[3]));
    }
    if (options.density > 0) {
        vm.properties.push_back("zindrel.density=" + std::to_string(options.density));
    }
    // A handful of static calls a second: a small heap and the quick JIT. The collector stays the
    // default one: the JDK's shared archive keeps its boot module graph only for that collector,
    // and with any other the VM builds the graph anew, some 10 ms of every start.
    vm.extraOptions = {"-Xmx32m", "-Xss512k", "-XX:TieredStopAtLevel=1"};
    std::string error;
    if (zen::jni::startJavaVm(vm, &error) == nullptr) {
        zen::log("Java host: no JVM (%s); running without a host", error.c_str());
        return false;
    }
    zen::jni::registerQuitHandler(settings::kHelperClass, std::move(onQuit));
    registerHostPanelNatives(settings::kHelperClass);
    return true;
}

} // namespace desktop
