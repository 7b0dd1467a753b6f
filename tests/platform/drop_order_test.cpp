// The order in which the DOS build gives up a set-user-ID start, on IDs this
// test keeps itself: the program's calls to the ID functions land here, so it
// runs as any user. The group IDs must go while the effective user is still
// root: a process that is no longer root may only keep group IDs it has, and a
// system whose rule is stricter than Linux's would leave root's group behind.
#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/dos/port.h"

namespace {

struct Ids {
    uid_t user[3];   // real, effective, saved
    gid_t group[3];  // the same
};

Ids ids;
std::string calls;

bool is_one_of(unsigned value, const unsigned (&current)[3]) {
    return value == current[0] || value == current[1] || value == current[2];
}

}  // namespace

// The users as the kernel has them: a process that is not root may set each
// ID only to one it has. The groups by the strictest rule a system may have:
// once the process is not root it cannot change them at all.
extern "C" int setresuid(uid_t real, uid_t effective, uid_t saved) {
    calls += 'u';
    if (ids.user[1] != 0 && (!is_one_of(real, ids.user) || !is_one_of(effective, ids.user) ||
                             !is_one_of(saved, ids.user))) {
        errno = EPERM;
        return -1;
    }
    ids.user[0] = real;
    ids.user[1] = effective;
    ids.user[2] = saved;
    return 0;
}

extern "C" int setresgid(gid_t real, gid_t effective, gid_t saved) {
    calls += 'g';
    if (ids.user[1] != 0) {
        errno = EPERM;
        return -1;
    }
    ids.group[0] = real;
    ids.group[1] = effective;
    ids.group[2] = saved;
    return 0;
}

extern "C" int getresuid(uid_t* real, uid_t* effective, uid_t* saved) {
    *real = ids.user[0];
    *effective = ids.user[1];
    *saved = ids.user[2];
    return 0;
}

extern "C" int getresgid(gid_t* real, gid_t* effective, gid_t* saved) {
    *real = ids.group[0];
    *effective = ids.group[1];
    *saved = ids.group[2];
    return 0;
}

extern "C" int setuid(uid_t user) {
    return setresuid(user, user, user);
}

namespace {

TEST(DropOrder, GroupIdsGoWhileTheEffectiveUserIsStillRoot) {
    ids = {{1000, 0, 0}, {1000, 0, 0}};  // set-user-ID and set-group-ID root, started by 1000
    calls.clear();
    char error[160] = "";
    EXPECT_TRUE(dos_drop_privileges(error, sizeof error)) << error;
    EXPECT_EQ(calls.substr(0, 2), "gu") << "the calls in order: " << calls;
    EXPECT_EQ(ids.user[1], 1000u);
    EXPECT_EQ(ids.group[1], 1000u);
    EXPECT_EQ(ids.group[2], 1000u) << "root's group stayed as the saved group";
}

TEST(DropOrder, AStartWithoutRaisedIdsChangesNothing) {
    ids = {{1000, 1000, 1000}, {100, 100, 100}};
    calls.clear();
    char error[160] = "";
    EXPECT_TRUE(dos_drop_privileges(error, sizeof error)) << error;
    EXPECT_EQ(calls, "");
}

}  // namespace
