#pragma once

// Checks on the texts a user reads.

#include "logging/application_logger.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace ovrant::test {

// The words of `text` written in Latin letters only, once the names the text
// may carry (a file, a folder, a port, a parameter) are taken out: an English
// driver or protocol text leaves words behind, a Russian sentence none.
// Hexadecimal numbers ("0x31") are numbers, not words.
inline QStringList latinWords(QString text, const QStringList& names = {})
{
    for (const QString& name : names) {
        if (!name.isEmpty())
            text.remove(name);
    }
    text.remove(QRegularExpression(QStringLiteral("\\b0x[0-9A-Fa-f]+\\b")));
    QStringList words;
    const QRegularExpression word(QStringLiteral("[\\p{L}]+"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString found = it.next().captured();
        if (!found.contains(QRegularExpression(QStringLiteral("[^A-Za-z]"))))
            words << found;
    }
    return words;
}

// The whole of the program's current log, where the detail of a failure goes.
inline QString currentLogText()
{
    QFile file(logging::ApplicationLogger::currentFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace ovrant::test
