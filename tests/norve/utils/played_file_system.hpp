// Plays, on the local file system, one that lacks renameat2's RENAME_NOREPLACE (an NFS home,
// a FUSE file system without rename2) and perhaps hard links too, through the renaming's test
// seam (file_system_seam.hpp): while a PlayedFileSystem lives, those calls fail as such a
// file system fails them. Forked children inherit the play. FILE_SYSTEMS lists the kinds the
// writers meet.
#pragma once

#include <cerrno>

#include "norve/utils/file_system_seam.hpp"

namespace test_support {

struct FileSystem {
    const char* name;
    int rename2_error;  // what renameat2 with RENAME_NOREPLACE answers; 0: the real call
    int link_error;     // what linkat answers; 0: the real call
};

inline constexpr FileSystem FILE_SYSTEMS[] = {
    {"local", 0, 0},
    {"NFS", EINVAL, 0},
    {"FUSE without rename2", ENOSYS, 0},
    {"FUSE without rename2 or links", EOPNOTSUPP, ENOSYS},
    {"NFS without links", EINVAL, EPERM},
};

inline int played_rename2_error = 0;
inline int played_link_error = 0;

class PlayedFileSystem {
public:
    explicit PlayedFileSystem(const FileSystem& played) : saved_(norve_utils::files::test_seam::system_calls()) {
        auto& calls = norve_utils::files::test_seam::system_calls();
        played_rename2_error = played.rename2_error;
        played_link_error = played.link_error;
        if (played.rename2_error != 0)
            calls.renameat2 = [](int, const char*, int, const char*, unsigned int) {
                errno = played_rename2_error;
                return -1;
            };
        if (played.link_error != 0)
            calls.linkat = [](int, const char*, int, const char*, int) {
                errno = played_link_error;
                return -1;
            };
    }
    ~PlayedFileSystem() { norve_utils::files::test_seam::system_calls() = saved_; }
    PlayedFileSystem(const PlayedFileSystem&) = delete;
    PlayedFileSystem& operator=(const PlayedFileSystem&) = delete;

private:
    norve_utils::files::test_seam::SystemCalls saved_;
};

}  // namespace test_support
