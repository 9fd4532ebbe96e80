#pragma once
// Roots of the SDK's handle pattern: every public handle derives from interface_base and
// owns one implementation object derived from impl_base.
#include <boost/noncopyable.hpp>
#include <utility>

namespace corvane {

// Marks a class as a public SDK handle. Holds nothing and declares nothing virtual: each
// handle declares its own virtual destructor.
class interface_base {
};

// Root of every implementation interface.
class impl_base : private boost::noncopyable {
public:
    virtual ~impl_base() = default;
};

// Lets boost::make_shared (or QSharedPointer::create) build a class whose constructors
// are not public, in one allocation.
template <class T>
class MakeSharedHelper : public T {
public:
    template <class... Args>
    explicit MakeSharedHelper(Args&&... args) : T(std::forward<Args>(args)...) {}
};

}  // namespace corvane
