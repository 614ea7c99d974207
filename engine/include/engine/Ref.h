// Intrusive reference counting for nodes, actions and other shared engine objects.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

namespace zen {

// A new object starts with a count of 0; the first Ptr that takes it makes the count 1, and the
// object deletes itself when the last Ptr lets go. Raw pointers never own.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain() { ++m_refCount; }
    void release()
    {
        if (--m_refCount <= 0) {
            delete this;
        }
    }
    [[nodiscard]] int32_t refCount() const { return m_refCount; }

protected:
    Ref() = default;
    virtual ~Ref() = default;

private:
    int32_t m_refCount = 0;
};

template <typename T>
class Ptr {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    explicit Ptr(T* p) : m_p(p) { acquire(); }
    Ptr(const Ptr& o) : m_p(o.m_p) { acquire(); }
    Ptr(Ptr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ptr(const Ptr<U>& o) : m_p(o.get())
    {
        acquire();
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ptr(Ptr<U>&& o) noexcept : m_p(o.detach())
    {
    }
    ~Ptr() { drop(); }

    Ptr& operator=(const Ptr& o)
    {
        Ptr(o).swap(*this);
        return *this;
    }
    Ptr& operator=(Ptr&& o) noexcept
    {
        Ptr(std::move(o)).swap(*this);
        return *this;
    }
    Ptr& operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }

    void reset(T* p = nullptr) { Ptr(p).swap(*this); }
    void swap(Ptr& o) noexcept { std::swap(m_p, o.m_p); }
    // Gives up ownership without releasing; the caller takes over the reference.
    [[nodiscard]] T* detach() { return std::exchange(m_p, nullptr); }

    [[nodiscard]] T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // A raw pointer from a Ptr that lives on. A temporary's would dangle once the statement ends
    // (`Node* n = Node::create();` frees the node at the semicolon), so that does not compile:
    // keep a Ptr, or hand the temporary to a function that takes one.
    operator T*() const& { return m_p; }
    operator T*() const&& = delete;

private:
    void acquire()
    {
        if (m_p) {
            m_p->retain();
        }
    }
    void drop()
    {
        if (m_p) {
            m_p->release();
        }
    }
    T* m_p = nullptr;
};

// The parameter of a function that takes an object and keeps it if it wants to (a parent its
// child, a node its action, the stage its scene): a raw pointer or a Ptr, a temporary one too,
// which lives until the call returns.
template <typename T>
class RefArg {
public:
    RefArg(std::nullptr_t) {}
    RefArg(T* p) : m_p(p) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    RefArg(const Ptr<U>& p) : m_p(p.get())
    {
    }
    [[nodiscard]] T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    operator T*() const { return m_p; }

private:
    T* m_p = nullptr;
};

template <typename T, typename... Args>
[[nodiscard]] Ptr<T> make(Args&&... args)
{
    return Ptr<T>(new T(std::forward<Args>(args)...));
}

} // namespace zen
