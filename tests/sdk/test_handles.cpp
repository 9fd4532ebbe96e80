/*
 * Checks how handles own their implementation objects: deleted once, by the base handle, on the
 * thread that drops the last reference. The small classes below record each destruction in shared
 * globals, which a test resets before it counts.
 */
#include "KrInterface.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <type_traits>

using namespace corvane;

namespace {

// A small family in the SDK's shape: a handle owning one Impl, and a refining handle that
// keeps a second, typed pointer to the same object.
std::atomic<int> destroyed{0};
// Not atomic: the test reads it only after joining the thread that wrote it.
std::thread::id destroyed_on;

class counter : public interface_base {
public:
    class Impl : public impl_base {
    public:
        ~Impl() override {
            ++destroyed;
            destroyed_on = std::this_thread::get_id();
        }
        virtual int value() const = 0;
    };
    explicit counter(Impl* impl) : impl_(impl) {}
    // Deletes through the implementation's virtual destructor, so derived parts go too; a null
    // pointer is harmless here.
    virtual ~counter() { delete impl_; }
    int value() const { return impl_->value(); }

private:
    Impl* impl_;
};

class named_counter : public counter {
public:
    class Impl : public counter::Impl {
    public:
        virtual const char* name() const = 0;
    };
    // Both pointers name the same object. Only the base deletes it, so own_ must never be deleted
    // here, and it saves a cast in name().
    explicit named_counter(Impl* impl) : counter(impl), own_(impl) {}
    const char* name() const { return own_->name(); }

private:
    Impl* own_;
};

class named_counter_impl : public named_counter::Impl {
public:
    int value() const override { return 7; }
    const char* name() const override { return "seven"; }
};

class concrete_named_counter : public named_counter {
public:
    concrete_named_counter() : named_counter(new named_counter_impl) {}
};

class hidden {
protected:
    explicit hidden(int v) : v_(v) {}

public:
    int v_;
};

}  // namespace

TEST(Handles, RootsShape) {
    static_assert(std::is_empty_v<interface_base>);
    static_assert(!std::is_polymorphic_v<interface_base>);
    static_assert(std::has_virtual_destructor_v<impl_base>);
    static_assert(!std::is_copy_constructible_v<impl_base>);
    static_assert(!std::is_copy_assignable_v<impl_base>);
    static_assert(std::is_polymorphic_v<counter>);
}

TEST(Handles, NullImplementationIsAllowed) {
    destroyed = 0;
    { counter empty(nullptr); }
    EXPECT_EQ(destroyed.load(), 0);
}

TEST(Handles, RefiningHandleDestroysItsImplementationOnce) {
    destroyed = 0;
    {
        boost::shared_ptr<counter> base = boost::make_shared<concrete_named_counter>();
        auto refined = boost::dynamic_pointer_cast<named_counter>(base);
        ASSERT_TRUE(refined);
        EXPECT_EQ(base->value(), 7);
        EXPECT_STREQ(refined->name(), "seven");
    }
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(Handles, ReleasedOnAnotherThreadDestroysThere) {
    destroyed = 0;
    boost::shared_ptr<counter> handle(new concrete_named_counter);
    std::thread::id releaser;
    // Moving the handle leaves the closure with the only reference, so the reset destroys the
    // object on this thread. The lambda is mutable because reset changes its captured copy.
    std::thread([&releaser, h = std::move(handle)]() mutable {
        releaser = std::this_thread::get_id();
        h.reset();
    }).join();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(destroyed_on, releaser);
    EXPECT_NE(destroyed_on, std::this_thread::get_id());
}

TEST(Handles, MakeSharedHelperReachesProtectedConstructors) {
    // make_shared can't call a protected constructor itself; the helper type reaches it, and the
    // result converts to a pointer to hidden.
    boost::shared_ptr<hidden> h = boost::make_shared<MakeSharedHelper<hidden>>(5);
    EXPECT_EQ(h->v_, 5);
}
