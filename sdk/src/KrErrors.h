#pragma once
// The SDK's exception family. Every kind derives virtually, so the most-derived kind alone
// initialises kr_error and decides the message.
#include <boost/exception/all.hpp>
#include <boost/throw_exception.hpp>
#include <exception>
#include <string>

namespace corvane {
namespace errors {

class kr_error : public virtual boost::exception, public virtual std::exception {
public:
    kr_error() : message_("corvane sdk error") {}
    explicit kr_error(const std::string& message) : message_(message) {}
    kr_error(const kr_error&) = default;
    ~kr_error() noexcept override = default;
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Text up to its first NUL: some kinds compose their message this way.
inline std::string until_nul(const std::string& text) {
    const auto pos = text.find('\0');
    return pos == std::string::npos ? text : text.substr(0, pos);
}

struct error : virtual kr_error {
    error() : kr_error() {}
};
struct invalid_argument : virtual kr_error {
    invalid_argument() : kr_error("invalid argument") {}
};
struct invalid_pointer : virtual kr_error {
    invalid_pointer() : kr_error("invalid pointer") {}
};
struct invalid_operation : virtual kr_error {
    invalid_operation() : kr_error("invalid operation") {}
};
struct bad_alloc : virtual kr_error {
    bad_alloc() : kr_error("bad alloc") {}
};
struct failure : virtual kr_error {
    explicit failure(const std::string& text) : kr_error(text) {}
};
struct not_implemented : virtual kr_error {
    not_implemented() : kr_error("not implemented") {}
};
struct unexpected : virtual kr_error {
    unexpected() : kr_error("unexpected") {}
};

namespace media {
struct error : virtual kr_error {
    error() : kr_error("corvane media sdk error") {}
    explicit error(const std::string& text) : kr_error("corvane media sdk error: " + text) {}
};
}  // namespace media

}  // namespace errors
}  // namespace corvane

namespace corvane {
namespace errors {

// The object actually thrown for a kind E. boost::wrapexcept would default-construct the
// virtual kr_error base and lose the message, so this wrapper copies it explicitly; like
// wrapexcept it can be captured into a boost::exception_ptr and rethrown on another thread.
template <class E>
class thrown final : public E, public boost::exception_detail::clone_base {
public:
    explicit thrown(const E& e) : boost::exception(e), std::exception(e), kr_error(e), E(e) {}
    thrown(const thrown& other)
        : boost::exception(other), std::exception(other), kr_error(other), E(other),
          boost::exception_detail::clone_base() {}
    ~thrown() noexcept override = default;

    const boost::exception_detail::clone_base* clone() const override { return new thrown(*this); }
    void rethrow() const override { throw *this; }
};

// Records the throw site (function signature, file, line) and throws E.
template <class E>
[[noreturn]] void throw_kind(E e, const char* function, const char* file, int line) {
    e << ::boost::throw_function(function) << ::boost::throw_file(file) << ::boost::throw_line(line);
    throw thrown<E>(e);
}

}  // namespace errors
}  // namespace corvane

// Throws a freshly built kind with the throw site recorded.
#define KR_THROW(kind) \
    ::corvane::errors::throw_kind((kind), BOOST_CURRENT_FUNCTION, __FILE__, __LINE__)

// Throws a kind for a failed FFmpeg call: the function's name and the negated code ride
// along as error information, never in the message.
#define KR_THROW_FF(kind, api_name, code)                                                    \
    do {                                                                                     \
        auto kr_throw_ff_e_ = (kind);                                                        \
        kr_throw_ff_e_ << ::boost::errinfo_api_function(api_name)                            \
                       << ::boost::errinfo_errno(-(code));                                   \
        KR_THROW(kr_throw_ff_e_);                                                            \
    } while (0)
