#include "ddd/ddd_keys.h"
#include "ddd/ddd_vu_internal.h"

#include <QStringList>

#include <algorithm>

namespace ovrant::ddd::detail {

namespace {

constexpr int speedBlockLength = 64;
constexpr int secondsPerBlock = 60;
constexpr quint8 invalidSpeed = 0xFF;

} // namespace

void decodeVuDetailedSpeed(const DddBlock& block, int end, DddReport& report)
{
    const VuBytes in(block.data, end);
    if (!in.fits(2, 2)) {
        return;
    }
    const int count = int(in.be16(2));
    int cursor = 4;
    for (int i = 0; i < count && in.fits(cursor, speedBlockLength); ++i) {
        QVariantList values;
        QStringList texts;
        int sum = 0;
        int valid = 0;
        int maximum = 0;
        for (int s = 0; s < secondsPerBlock; ++s) {
            const quint8 byte = in.u8(cursor + 4 + s);
            const int value = byte == invalidSpeed ? 0 : byte;
            values.append(value);
            texts.append(QString::number(value));
            if (byte != invalidSpeed) {
                sum += byte;
                ++valid;
                maximum = std::max(maximum, int(byte));
            }
        }
        report.detailedSpeed.append(
            QVariantMap{{keys::speedBlockBeginDate, formatVuTime(in.be32(cursor))},
                        {keys::speedsPerSecond, texts.join(QStringLiteral(", "))},
                        {keys::speedValues, values},
                        {keys::validSpeedCount, valid},
                        {keys::averageSpeed, valid > 0 ? double(sum) / valid : 0.0},
                        {keys::maxSpeed, maximum},
                        {keys::hex, in.hex(cursor, speedBlockLength)}});
        for (int t = 0; t < secondsPerBlock; ++t) {
            const int value = values.at(t).toInt();
            report.charts.append(
                QVariantMap{{keys::day, block.occurrence},
                            {keys::time, t},
                            {keys::value, value},
                            {keys::activity, QStringLiteral("Скорость %1 км/ч").arg(value)}});
        }
        cursor += speedBlockLength;
    }
}

} // namespace ovrant::ddd::detail
