#pragma once
// Slow and failing name servers for the names a test lists (see slow_lookups.c for the rules):
// in this process when the test program links slow_lookups.c, in a program started with
// `preloaded(...)` (child_process.h) otherwise. A test waits for a lookup to be in flight on the
// record the library keeps, and release() ends every wait still held.
#include "bounded_wait.h"
#include "temp_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace tralume::test {

class slow_lookups {
public:
    // `rules` as TRALUME_SLOW_LOOKUPS takes them: "slow.test=25,gone.test=fail:-2:0". Make one
    // per process before anything looks a name up: the library reads these variables at each
    // lookup, and they are never unset while its threads may read them.
    explicit slow_lookups(const std::string& rules) {
        setenv("TRALUME_SLOW_LOOKUPS", rules.c_str(), 1);
        setenv("TRALUME_LOOKUP_RECORD", record_path().c_str(), 1);
        setenv("TRALUME_LOOKUP_GATE", gate_path().c_str(), 1);
    }
    // Lets every held lookup answer, so that none outlives the test by long.
    ~slow_lookups() { release(); }
    slow_lookups(const slow_lookups&) = delete;
    slow_lookups& operator=(const slow_lookups&) = delete;

    // How many lookups of `name` have begun so far.
    int begun(const std::string& name) const { return count("begin " + name); }

    // How many lookups of `name` have answered so far.
    int ended(const std::string& name) const { return count("end " + name); }

    // Waits until more than `before` lookups of `name` have begun.
    ::testing::AssertionResult wait_begun(const std::string& name, int before) const {
        return poll_until([&] { return begun(name) > before; }, "a lookup of " + name + " to begin");
    }

    void release() const { temp_folder::write(gate_path(), "open"); }
    // Holds the lookups that begin from here on again, after a release.
    void hold() const {
        if (std::remove(gate_path().c_str()) != 0 && errno != ENOENT)
            ADD_FAILURE() << "the lookups' gate stays open: " << std::strerror(errno);
    }

private:
    int count(const std::string& record) const {
        std::istringstream lines(temp_folder::read(record_path()));
        int found = 0;
        for (std::string line; std::getline(lines, line);)
            if (line == record) ++found;
        return found;
    }

    std::string record_path() const { return folder_ / "lookups.txt"; }
    std::string gate_path() const { return folder_ / "released"; }

    temp_folder folder_;
};

}  // namespace tralume::test
