#pragma once
// Error categories of the transport: HTTP statuses turned into errors and the reply codes of
// SOCKS4 and SOCKS5 proxies. Each maps some values onto generic conditions, so callers can
// compare a failure with boost::system::errc values whatever protocol produced it.
#include <boost/system/error_category.hpp>
#include <boost/system/error_code.hpp>

#include <string>

namespace corvane {
namespace http {
namespace detail {

class http_category : public boost::system::error_category {
public:
    const char* name() const noexcept override;
    boost::system::error_condition default_error_condition(int value) const noexcept override;
    std::string message(int value) const override;
};

const boost::system::error_category& get_http_category();

}  // namespace detail

namespace error {

class socks4_category : public boost::system::error_category {
public:
    const char* name() const noexcept override;
    boost::system::error_condition default_error_condition(int value) const noexcept override;
    std::string message(int value) const override;
};

class socks5_category : public boost::system::error_category {
public:
    const char* name() const noexcept override;
    boost::system::error_condition default_error_condition(int value) const noexcept override;
    std::string message(int value) const override;
};

const boost::system::error_category& get_socks4_category();
const boost::system::error_category& get_socks5_category();

}  // namespace error
}  // namespace http
}  // namespace corvane
