#include "KrLogger.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace corvane {

namespace {

// typeid().name() is mangled with GCC; readable names pass through unchanged.
std::string demangled(const std::string& name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : name;
}

void drop_prefix(std::string& name, const char* prefix) {
    const std::string p(prefix);
    if (name.compare(0, p.size(), p) == 0)
        name.erase(0, p.size());
}

}  // namespace

std::string shorten_type_name(std::string type_name) {
    std::string name = demangled(type_name);
    const auto angle = name.find('<');
    if (angle != std::string::npos) {
        name.erase(angle);
        name += "<...>";
    }
    const auto colons = name.rfind("::");
    if (colons != std::string::npos)
        return name.substr(colons + 2);
    // Without a namespace only the class-key, if any, is dropped.
    drop_prefix(name, "class ");
    drop_prefix(name, "struct ");
    return name;
}

}  // namespace corvane
