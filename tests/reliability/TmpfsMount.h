#pragma once

#include <string>

#include "TempFolder.h"

// A tmpfs mounted on a fresh temporary folder for as long as the object lives. Mounting needs
// root and a system that allows it; where it is refused, Mounted() is false and Refusal() says
// why.
class TmpfsMount {
public:
    // `options` as mount(8) takes them for tmpfs, such as "size=64k,nr_inodes=16".
    explicit TmpfsMount(const std::string& options);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Refusal() const { return refusal_; }
    // The mount point, ending in "/".
    const std::string& Path() const { return folder_.Path(); }
    // Mounts it again with `flags` (such as MS_RDONLY, or 0 for read-write); true on success.
    bool Remount(unsigned long flags) const;

private:
    TempFolder folder_;
    bool mounted_ = false;
    std::string refusal_;
};
