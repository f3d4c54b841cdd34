#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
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

private:
    friend class LogHold;
    static void writeAt(Level level, const QString& category, const QString& message,
                        const QString& operation, const QDateTime& time);
};

// While a hold lives, the entries its thread writes (Qt's messages and the
// protocol traffic included) are kept back instead of written; release()
// writes them in order with the times they were made, what is not released
// goes with the hold. For work that repeats itself (an idle port scan), so
// that its details are written only when they say something new. Holds
// nest: the innermost one keeps the entries.
class LogHold {
public:
    LogHold();
    ~LogHold();
    LogHold(const LogHold&) = delete;
    LogHold& operator=(const LogHold&) = delete;

    // Ends the keeping back (entries written from now on go on as usual);
    // what was held stays for release() or drop(). The innermost hold only.
    void stopHolding();
    void release();
    void drop();
    bool isEmpty() const { return m_entries.isEmpty(); }
    // The most severe level held (Debug when nothing is held).
    Level highestLevel() const;

private:
    friend class ApplicationLogger;
    struct Entry {
        Level level;
        QString category;
        QString message;
        QString operation;
        QDateTime time;
    };
    QList<Entry> m_entries;
    LogHold* m_outer = nullptr;
    bool m_holding = true;
};

} // namespace ovrant::logging
