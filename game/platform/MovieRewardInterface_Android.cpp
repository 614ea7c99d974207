/*
 * Carries the rewarded video calls to the host class and stores nothing between them. Each status
 * query is a new Java call, and one that fails answers false, so a failed reward query counts as
 * no reward.
 */
#include "platform/MovieRewardInterface_Android.h"

#include "platform/NativeControllerJni.h"

void MovieRewardInterface_Android::Load()
{
    NativeControllerJni::movieRewardLoad();
}

bool MovieRewardInterface_Android::IsLoading()
{
    return NativeControllerJni::movieRewardIsLoading();
}

bool MovieRewardInterface_Android::IsLoaded()
{
    return NativeControllerJni::movieRewardIsLoaded();
}

void MovieRewardInterface_Android::Display()
{
    NativeControllerJni::movieRewardDisplay();
}

bool MovieRewardInterface_Android::IsClose()
{
    return NativeControllerJni::movieRewardIsClose();
}

bool MovieRewardInterface_Android::IsReward()
{
    return NativeControllerJni::movieRewardIsReward();
}
