// Process-wide instances of the managers, created on first use and deleted at exit.
#pragma once

#include <cstdlib>

template <typename T>
class Singleton {
public:
    static T* createInstance() { return new T(); }

    // The first call creates the instance (thread-safe static initialisation) and registers the
    // at-exit hook that deletes it; after that hook has run the answer is null.
    static T* getInstance()
    {
        static T* s_singleton = [] {
            T* instance = createInstance();
            std::atexit([] {
                T* doomed = s_singleton;
                s_singleton = nullptr;
                delete doomed;
            });
            return instance;
        }();
        return s_singleton;
    }

    virtual ~Singleton() = default;

protected:
    Singleton() = default;
};
