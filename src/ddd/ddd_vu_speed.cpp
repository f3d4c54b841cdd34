#include "ddd/ddd_keys.h"
#include "ddd/ddd_row_template.h"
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

// The "Скорость N км/ч" texts of the chart rows, made once.
const std::array<QString, speedValueCount>& speedActivityTexts()
{
    static const std::array<QString, speedValueCount> texts = [] {
        std::array<QString, speedValueCount> made;
        for (int v = 0; v < speedValueCount; ++v) {
            made[std::size_t(v)] = QStringLiteral("Скорость %1 км/ч").arg(v);
        }
        return made;
    }();
    return texts;
}

} // namespace

void decodeVuDetailedSpeed(const DddBlock& block, int end, DddReport& report)
{
    const VuBytes in(block.data, end);
    if (!in.fits(2, 2)) {
        return;
    }
    const auto& activityTexts = speedActivityTexts();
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
    // Which of them are made is kept apart, so that looking it up does not
    // reach into the map.
    std::vector<QVariantMap> chartRows(std::size_t(secondsPerBlock) * speedValueCount);
    std::vector<bool> chartRowMade(chartRows.size(), false);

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
        const double average = valid > 0 ? double(sum) / valid : 0.0;
        static RowTemplate speedRow;
        report.detailedSpeed.append(speedRow.make({
            {keys::averageSpeed, average},
            {keys::hex, vuUpperHex(block.data.constData() + cursor, speedBlockLength)},
            {keys::maxSpeed, maximum},
            {keys::speedBlockBeginDate, formatVuTime(in.be32(cursor))},
            {keys::speedValues, std::move(values)},
            {keys::speedsPerSecond,
             QString(reinterpret_cast<const QChar*>(perSecond.data()), length)},
            {keys::validSpeedCount, valid},
        }));

        for (int t = 0; t < secondsPerBlock; ++t) {
            const auto byte = quint8(speeds[t]);
            const int value = byte == invalidSpeed ? 0 : byte;
            const std::size_t index = std::size_t(t) * speedValueCount + std::size_t(value);
            QVariantMap& chart = chartRows[index];
            if (!chartRowMade[index]) {
                static RowTemplate chartRow;
                chart = chartRow.make({{keys::activity, activityTexts[std::size_t(value)]},
                                       {keys::day, block.occurrence},
                                       {keys::time, t},
                                       {keys::value, value}});
                chartRowMade[index] = true;
            }
            report.charts.append(QVariant(chart));
        }
    }
}

} // namespace ovrant::ddd::detail
