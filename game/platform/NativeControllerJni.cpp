#include "platform/NativeControllerJni.h"

// No host is reachable yet: every call answers its default.
std::string NativeControllerJni::dravikUUID() { return {}; }
