// Test seam of the renaming (renaming.hpp). Whether a file system renames without replacing,
// or links, is its own choice: NFS and FUSE file systems without rename2 refuse renameat2's
// RENAME_NOREPLACE with EINVAL (or ENOSYS, EOPNOTSUPP), and some refuse hard links. The
// renaming reaches those two calls through these pointers, which hold the system's own calls;
// only a test includes this header and changes them, to play such a file system on a local
// one, and sets them back. The program itself never includes it.
#pragma once

namespace norve_utils::files::test_seam {

struct SystemCalls {
    int (*renameat2)(int, const char*, int, const char*, unsigned int);
    int (*linkat)(int, const char*, int, const char*, int);
};
SystemCalls& system_calls();

}  // namespace norve_utils::files::test_seam
