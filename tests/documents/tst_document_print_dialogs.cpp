/*
 * Opens the real print dialogs and cancels them from a timer, then checks the title, the error
 * text and that the call reports failure. Printing blocks in the dialog's own event loop, so a
 * DialogCanceller has to be armed before the call; its timer then fires inside that loop. Tests
 * that need a default printer are skipped where there is none.
 */
#include "documents/document_renderer.h"
#include "gui_test_main.h"

#include <QApplication>
#include <QDialog>
#include <QPrinter>
#include <QTimer>

using namespace ovrant::documents;

namespace {

// Cancels the print dialog as soon as it is shown and remembers its title.
class DialogCanceller : public QObject {
public:
    QString title;
    // Tells a cancelled dialog from a call that failed without showing one.
    bool seen = false;

    void arm()
    {
        // The canceller is the timer's context object, so a poll still pending when a test ends is
        // dropped with it.
        QTimer::singleShot(20, this, [this] { poll(); });
    }

private:
    void poll()
    {
        // The cast gives null while no modal window is up, and also for one that is not a QDialog;
        // polling then goes on. After a hit it stops, so a second dialog would stay open and block
        // the test.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            seen = true;
            title = dialog->windowTitle();
            dialog->reject();
            return;
        }
        arm();
    }
};

bool defaultPrinterUsable()
{
    return QPrinter(QPrinter::HighResolution).isValid();
}

} // namespace

class TestDocumentPrintDialogs : public QObject {
    Q_OBJECT

private slots:
    void cancelledDialogPrintsNothing_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::newRow("certificate") << int(DocumentType::Certificate) << "Печать сертификата";
        QTest::newRow("sticker") << int(DocumentType::Sticker) << "Печать наклейки";
    }

    void cancelledDialogPrintsNothing()
    {
        QFETCH(int, type);
        QFETCH(QString, title);
        DialogCanceller canceller;
        canceller.arm();
        QString error;
        QVERIFY(!DocumentRenderer::printWithDialog(DocumentType(type), {}, &error));
        QVERIFY(canceller.seen);
        QCOMPARE(canceller.title, title);
        QCOMPARE(error, QString("Печать отменена"));
    }

    void cancelledDriverTapeDialogPrintsNothing()
    {
        if (!defaultPrinterUsable())
            QSKIP("no default printer to open the dialog for");
        DialogCanceller canceller;
        canceller.arm();
        QString error;
        // Starts as None, so that Cancelled can only come from the call.
        DocumentRenderer::PrintFailure failure = DocumentRenderer::PrintFailure::None;
        QVERIFY(!DocumentRenderer::printWithOptions(DocumentType::Sticker, {},
                                                    {{"paper", "driver"}}, &error, &failure));
        QVERIFY(failure == DocumentRenderer::PrintFailure::Cancelled);
        QVERIFY(canceller.seen);
        QCOMPARE(canceller.title, QString("Выбор ленты Brother и параметров печати"));
        QCOMPARE(error, QString("Печать отменена"));
    }

    void stickerOnASheetIsRefused_data()
    {
        QTest::addColumn<QString>("paper");
        QTest::newRow("A4") << "A4";
        QTest::newRow("A5") << "A5";
        QTest::newRow("Letter") << "Letter";
    }

    void stickerOnASheetIsRefused()
    {
        if (!defaultPrinterUsable())
            QSKIP("no default printer to set the paper on");
        QFETCH(QString, paper);
        QString error;
        // No canceller is armed here: a dialog opening at this point would block the test.
        QVERIFY(!DocumentRenderer::printWithOptions(DocumentType::Sticker, {}, {{"paper", paper}},
                                                    &error));
        QCOMPARE(error, QString("Драйвер не принял размер наклейки 100 × 18,6 мм. Выберите "
                                "«Размер ленты из драйвера» или настройте формат ленты в "
                                "Windows."));
    }
};

OVRANT_WIDGETS_TEST_MAIN(TestDocumentPrintDialogs)
#include "tst_document_print_dialogs.moc"
