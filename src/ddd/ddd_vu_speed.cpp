#include "ddd/ddd_keys.h"
#include "ddd/ddd_vu_internal.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <vector>

namespace ovrant::ddd::detail {

namespace {

constexpr int speedBlockLength = 64;
constexpr int secondsPerBlock = 60;
constexpr quint8 invalidSpeed = 0xFF;
// A speed value is one byte; the invalid byte counts as 0, so 0..254 occur.
constexpr int speedValueCount = 256;

// A day of detailed speed gives 86 400 chart rows: the keys and the
// "Скорость N км/ч" texts are made once and shared by every row.
struct SpeedTexts {
    QString day = keys::day;
    QString time = keys::time;
    QString value = keys::value;
    QString activity = keys::activity;
    QString averageSpeed = keys::averageSpeed;
    QString hex = keys::hex;
    QString maxSpeed = keys::maxSpeed;
    QString speedBlockBeginDate = keys::speedBlockBeginDate;
    QString speedValues = keys::speedValues;
    QString speedsPerSecond = keys::speedsPerSecond;
    QString validSpeedCount = keys::validSpeedCount;
    std::array<QString, speedValueCount> activities;

    SpeedTexts()
    {
        for (int v = 0; v < speedValueCount; ++v) {
            activities[v] = QStringLiteral("Скорость %1 км/ч").arg(v);
        }
    }
};

const SpeedTexts& speedTexts()
{
    static const SpeedTexts texts;
    return texts;
}

} // namespace

void decodeVuDetailedSpeed(const DddBlock& block, int end, DddReport& report)
{
    const VuBytes in(block.data, end);
    if (!in.fits(2, 2)) {
        return;
    }
    const SpeedTexts& texts = speedTexts();
    const int count = int(in.be16(2));
    const int fitting = std::max(0, (in.end() - 4) / speedBlockLength);
    const int blocks = std::min(count, fitting);
    if (blocks <= 0) {
        return;
    }
    report.detailedSpeed.reserve(report.detailedSpeed.size() + blocks);
    report.charts.reserve(report.charts.size() + qsizetype(blocks) * secondsPerBlock);

    // The chart row of one second depends only on its second and its value
    // (the day is the block's): equal rows share one map.
    std::vector<QVariant> chartRows(std::size_t(secondsPerBlock) * speedValueCount);

    int cursor = 4;
    for (int i = 0; i < blocks; ++i, cursor += speedBlockLength) {
        const char* speeds = block.data.constData() + cursor + 4;
        QVariantList values;
        values.reserve(secondsPerBlock);
        // "v1, v2, ..., v60": at most three digits and ", " per second.
        std::array<char16_t, secondsPerBlock * 5> perSecond;
        qsizetype length = 0;
        int sum = 0;
        int valid = 0;
        int maximum = 0;
        for (int s = 0; s < secondsPerBlock; ++s) {
            const auto byte = quint8(speeds[s]);
            const int value = byte == invalidSpeed ? 0 : byte;
            values.append(QVariant(value));
            if (s > 0) {
                perSecond[length++] = u',';
                perSecond[length++] = u' ';
            }
            if (value >= 100) {
                perSecond[length++] = char16_t(u'0' + value / 100);
            }
            if (value >= 10) {
                perSecond[length++] = char16_t(u'0' + value / 10 % 10);
            }
            perSecond[length++] = char16_t(u'0' + value % 10);
            if (byte != invalidSpeed) {
                sum += byte;
                ++valid;
                maximum = std::max(maximum, int(byte));
            }
        }
        // Inserted in key order, each at the end.
        QVariantMap row;
        row.insert(row.cend(), texts.averageSpeed, valid > 0 ? double(sum) / valid : 0.0);
        row.insert(row.cend(), texts.hex,
                   vuUpperHex(block.data.constData() + cursor, speedBlockLength));
        row.insert(row.cend(), texts.maxSpeed, maximum);
        row.insert(row.cend(), texts.speedBlockBeginDate, formatVuTime(in.be32(cursor)));
        row.insert(row.cend(), texts.speedValues, values);
        row.insert(row.cend(), texts.speedsPerSecond,
                   QString(reinterpret_cast<const QChar*>(perSecond.data()), length));
        row.insert(row.cend(), texts.validSpeedCount, valid);
        report.detailedSpeed.append(QVariant(std::move(row)));

        for (int t = 0; t < secondsPerBlock; ++t) {
            const auto byte = quint8(speeds[t]);
            const int value = byte == invalidSpeed ? 0 : byte;
            QVariant& chart = chartRows[std::size_t(t) * speedValueCount + std::size_t(value)];
            if (!chart.isValid()) {
                QVariantMap point;
                point.insert(point.cend(), texts.activity, texts.activities[value]);
                point.insert(point.cend(), texts.day, block.occurrence);
                point.insert(point.cend(), texts.time, t);
                point.insert(point.cend(), texts.value, value);
                chart = QVariant(std::move(point));
            }
            report.charts.append(chart);
        }
    }
}

} // namespace ovrant::ddd::detail
