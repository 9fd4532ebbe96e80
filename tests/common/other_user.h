#pragma once
// Another local user, for the tests of what one user can do to another's files: a user and group
// id that no account or group of this machine has (acting as them needs no passwd entry). Only
// root can take their rights; a test that needs them skips elsewhere.
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

namespace tralume::test {

struct other_user {
    uid_t uid;
    gid_t gid;

    // The first free id from a fixed start, the same for user and group; none when not root.
    static std::optional<other_user> unused() {
        if (::geteuid() != 0) return std::nullopt;
        for (unsigned id = 61234; id < 61334; ++id)
            if (!::getpwuid(id) && !::getgrgid(id)) return other_user{id, id};
        return std::nullopt;
    }

    // Takes this user's rights for good, with no supplementary group: true when it did. Only
    // system calls, so a child between fork and exec may call it.
    bool become() const {
        return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0;
    }

    // Runs `body` as this user in a forked child; true when it returned true. The test process
    // may have threads: `body` makes system calls only (on names made before the call).
    template <class Body>
    bool run(Body body) const {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(become() && body() ? 0 : 1);
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

}  // namespace tralume::test
