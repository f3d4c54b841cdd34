#pragma once

// A calibration controller over a simulated tachograph on a pseudo-terminal,
// with the settings controller that names the port and the short waits, and
// the program's log for the test case (m_log).

#include "../no_devices.h"
#include "../qml_test_log.h"
#include "calibration/calibration_parameter_codec.h"
#include "calibration_rig.h"
#include "identification_answer.h"
#include "qml/calibration/calibration_controller.h"
#include "qml/settings/settings_controller.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace ovrant::qml::test {

using calibration::CalibrationParameterCodec;
using ovrant::test::noDevices;

inline QDate fixedToday()
{
    return QDate(2024, 6, 1);
}

inline QList<quint16> writtenIdentifiers(const QList<ovrant::test::TachoRequest>& requests)
{
    QList<quint16> out;
    for (const auto& request : requests) {
        if (request.sid == 0x2E && request.data.size() >= 2)
            out.append(quint16((quint8(request.data.at(0)) << 8) | quint8(request.data.at(1))));
    }
    return out;
}

class CalibrationControllerRig : protected calibration::test::CalibrationLineRig {
protected:
    static constexpr int kWorkshopMark = 4242;

    bool startRig()
    {
        CalibrationParameterCodec::setTodaySource(&fixedToday);
        if (!startLine())
            return false;
        m_identify = true;
        // Values that every input rule accepts, so that a write goes ahead.
        m_tacho->setDataIdentifier(CalibrationParameterCodec::CAN1_INTERVAL,
                                   QByteArray::fromHex("00"));
        m_tacho->setDataIdentifier(CalibrationParameterCodec::CAN2_INTERVAL,
                                   QByteArray::fromHex("01"));
        m_tacho->setDataIdentifier(CalibrationParameterCodec::BRIGHTNESS,
                                   QByteArray::fromHex("02"));
        m_tacho->addHandler([this](const ovrant::test::TachoRequest& request)
                                -> std::optional<ovrant::test::TachoReply> {
            // The speed-source parameter shares its identifier with the
            // search: a write of anything but the search's start stores it.
            const QByteArray source =
                calibration::test::didBytes(CalibrationParameterCodec::SOURCE_SPEED);
            if (request.sid == 0x2E && request.data.startsWith(source) &&
                request.data.mid(2) != QByteArray::fromHex("00AA")) {
                m_tacho->setDataIdentifier(CalibrationParameterCodec::SOURCE_SPEED,
                                           request.data.mid(2));
                return ovrant::test::TachoReply::positive(0x6E, request.data.left(2));
            }
            if (request.sid != 0x16)
                return std::nullopt;
            if (!m_identify)
                return ovrant::test::TachoReply::negative(0x16, 0x11);
            return ovrant::test::TachoReply::positive(
                0x56, ovrant::test::identificationAnswer(request.lineBaud, 1333, 0x01, 2, 2));
        });
        m_settings = std::make_unique<QmlSettingsController>(noDevices());
        m_settings->setCalibrationPort(m_tacho->portName());
        m_settings->setUsePelrin(false);
        m_settings->setWorkshopMark(QString::number(kWorkshopMark));
        m_settings->setWorkshopName(QStringLiteral("Мастерская"));
        m_settings->setWorkshopPost(QStringLiteral("101000"));
        m_settings->setWorkshopCity(QStringLiteral("Москва"));
        m_settings->setWorkshopStreet(QStringLiteral("Мясницкая 1"));
        m_controller = std::make_unique<QmlCalibrationController>(m_settings.get(), nullptr);
        calibration::CalibrationTimings timings = calibration::test::shortTimings();
        timings.writePacingMs = 1;
        m_controller->setTimings(timings);
        return true;
    }
    void stopRig()
    {
        m_controller.reset();
        m_settings.reset();
        stopLine();
        CalibrationParameterCodec::setTodaySource(nullptr);
    }

    // Until the controller is no longer busy.
    bool waitIdle(int timeoutMs = 15000)
    {
        return QTest::qWaitFor([this] { return !m_controller->busy(); }, timeoutMs);
    }
    bool readAndWait()
    {
        m_controller->read();
        if (!waitIdle())
            return false;
        if (!m_controller->readCompleted())
            qWarning("read: %s", qPrintable(m_controller->lastError()));
        return m_controller->readCompleted();
    }

    // How many times a test that hunts a rare interleaving runs its body:
    // OVRANT_TEST_ROUNDS when set (by hand, for a soak run, never in CI),
    // else once.
    static int rounds() { return qMax(1, qEnvironmentVariableIntValue("OVRANT_TEST_ROUNDS")); }

    // Started by the test's initTestCase(), stopped by its cleanupTestCase().
    ovrant::test::TestLog m_log;
    bool m_identify = true;
    std::unique_ptr<QmlSettingsController> m_settings;
    std::unique_ptr<QmlCalibrationController> m_controller;
};

} // namespace ovrant::qml::test
