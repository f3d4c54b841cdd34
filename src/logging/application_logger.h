#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace ovrant::logging {

enum class Level : int {
    Debug = 0,
    Info = 1,
    Warning = 2,
    Error = 3,
    Critical = 4,
};

// Process-wide JSON-lines journal "Ovrant.log" in the program folder. Every
// entry is opened, appended and closed under one mutex; the file rotates at
// 5 MiB into Ovrant.log.1 (newest) .. Ovrant.log.7 (oldest).
class ApplicationLogger {
public:
    ApplicationLogger() = delete;

    static void initialize(const QString& directory, bool enabled);
    static void shutdown();
    static void setEnabled(bool enabled);
    static bool enabled();
    static QString currentFilePath();

    static void write(Level level, const QString& category, const QString& message,
                      const QString& operation = QString());
    static void protocol(const QString& direction, const QString& port, const QByteArray& bytes,
                         const QString& operation = QString(),
                         const QString& category = QStringLiteral("serial.io"));

    static void messageHandler(QtMsgType type, const QMessageLogContext& context,
                               const QString& message);

    static constexpr qint64 maxFileSize = 5242880;
    static constexpr int maxRotatedFiles = 7;
};

} // namespace ovrant::logging
