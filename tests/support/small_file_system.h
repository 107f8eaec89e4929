#pragma once

#include <QString>
#include <QTemporaryDir>

// A tiny tmpfs mounted on a temporary folder, where writes fail the way they fail on a full
// or read-only disk. Mounting needs root; a test that cannot mount one skips.
class SmallFileSystem
{
public:
    SmallFileSystem();
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return is_mounted; }
    QString path() const { return mount_point.path(); }

    // Takes every free block, so that the next write of any data fails with ENOSPC.
    bool fill();
    // Remounts it read-only, so that creating a file fails with EROFS.
    bool make_read_only();

private:
    QTemporaryDir mount_point;
    bool is_mounted = false;
};
