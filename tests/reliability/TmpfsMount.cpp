#include "TmpfsMount.h"

#include <errno.h>
#include <sys/mount.h>

#include <cstring>

namespace {
constexpr const char* kSource = "tarnwick-test";
}

TmpfsMount::TmpfsMount(const std::string& options) {
    mounted_ = ::mount(kSource, folder_.Path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) {
        refusal_ = std::strerror(errno);
    }
}

TmpfsMount::~TmpfsMount() {
    if (mounted_) {
        // Detached, so that the mount goes even if something still holds a file in it; the
        // temporary folder is removed after that.
        ::umount2(folder_.Path().c_str(), MNT_DETACH);
    }
}

bool TmpfsMount::Remount(unsigned long flags) const {
    return ::mount(kSource, folder_.Path().c_str(), "tmpfs", MS_REMOUNT | flags, nullptr) == 0;
}
