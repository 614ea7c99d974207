#include "app/SafeInsets.h"

namespace {

struct Kept {
    bool fetched = false;
    SafeInsets::Values values;
};

Kept& kept()
{
    static Kept k;
    return k;
}

} // namespace

const SafeInsets::Values& SafeInsets::Get()
{
    Kept& k = kept();
    if (!k.fetched) {
        k.values = QueryHost();
        k.fetched = true;
    }
    return k.values;
}

void SafeInsets::Set(Values values)
{
    Kept& k = kept();
    k.values = values;
    k.fetched = true;
}

SafeInsets::Values SafeInsets::QueryHost()
{
    // No Java helper is reachable yet: the display has no cut-out.
    return std::nullopt;
}
