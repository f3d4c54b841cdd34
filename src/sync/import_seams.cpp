/*
 * Passes the free-space question and the call after the checks through two atomic function
 * pointers, so that a replacement set on one thread reaches imports on others.
 */
#include "sync/import_seams.h"

#include <QStorageInfo>

#include <atomic>

namespace ovrant::sync {
namespace {

qint64 volumeFreeSpace(const QString& volumeRoot)
{
    // An unknown volume gives -1, because 0 would mean a full disk.
    const QStorageInfo volume(volumeRoot);
    return volume.isValid() ? volume.bytesAvailable() : -1;
}

std::atomic<ImportSeams::FreeSpace> freeSpaceSource{&volumeFreeSpace};
std::atomic<ImportSeams::ChecksPassed> checksPassedHook{nullptr};

} // namespace

qint64 ImportSeams::freeSpace(const QString& volumeRoot)
{
    return freeSpaceSource.load(std::memory_order_acquire)(volumeRoot);
}

void ImportSeams::checksPassed()
{
    // Loaded once into a local, so a hook cleared by another thread between the test and the call
    // cannot lead to a call through null.
    if (const ChecksPassed hook = checksPassedHook.load(std::memory_order_acquire))
        hook();
}

void ImportSeams::setFreeSpace(FreeSpace source)
{
    freeSpaceSource.store(source ? source : &volumeFreeSpace, std::memory_order_release);
}

void ImportSeams::setChecksPassed(ChecksPassed hook)
{
    checksPassedHook.store(hook, std::memory_order_release);
}

} // namespace ovrant::sync
