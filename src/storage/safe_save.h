#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace ovrant::storage {

// Every file the program writes for the user (data files, certificate XML,
// documents, packages, updates) is written beside its target and renamed over
// it only when every byte has reached the disk. QSaveFile alone is not enough:
// it buffers small writes and its commit() can report success after the flush
// failed (a full disk leaves a 0-byte file behind). These helpers write, flush,
// check the device's error, and only then commit; on any failure the target is
// left as it was and the error names the file and the cause in words.

// Where a save failed: the file could not be made, its bytes could not all be
// written, or the finished file could not replace the target.
enum class SaveFailure { None, Open, Write, Commit };

// Writes `contents` to `path`. `failure`, when given, says where it failed.
bool saveFileContents(const QString& path, const QByteArray& contents, QString* error,
                      SaveFailure* failure = nullptr);

// Lets `write` stream the file's contents into a device (in memory), then
// writes them to `path` as saveFileContents does. `write` returns false (and
// may set the error) to abandon the file; the target is then left untouched.
using SaveWriter = std::function<bool(QIODevice& device, QString* error)>;
bool saveFileWith(const QString& path, const SaveWriter& write, QString* error,
                  SaveFailure* failure = nullptr);

} // namespace ovrant::storage
