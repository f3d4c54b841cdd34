// The download page's controller: the choice and its rules, what a start hands
// the workflow (through the workflow seam), the result, the stop, the date of
// the last download, the file list, and one download end to end against the
// simulated tachograph.
#include "download_sim.h"
#include "gui_test_main.h"
#include "logging/clock.h"
#include "no_devices.h"
#include "qml/download/download_controller.h"
#include "qml/settings/settings_controller.h"
#include "storage/app_paths.h"
#include "tacho_simulator.h"
#include "user_text_checks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <sys/stat.h>

#include <condition_variable>
#include <memory>
#include <mutex>

using ovrant::download::DownloadOptions;
using ovrant::download::DownloadResult;
using ovrant::download::DownloadSettings;
using ovrant::download::DownloadWorkflow;
using ovrant::protocol::LinkFailure;
using ovrant::qml::QmlDownloadController;
using ovrant::qml::QmlSettingsController;
using ovrant::storage::AppPaths;
using ovrant::test::noDevices;

namespace {

// Drives QmlDownloadController through its setters and reads back its state, with the job replaced
// in most tests by a scripted runner. A test fills the shared Script before start(), the runner
// copies what the job was handed into it under a mutex and then answers, and the test compares
// once the job has ended. Because init() rebuilds the settings and removes the download folder
// before make() creates a controller and its script, what one test stored cannot leak into the
// next. The logging clock is fixed, which makes dates and file names predictable. The two
// end-to-end tests set no runner and use the simulator instead.
const QDate kToday(2024, 3, 10);
// The time of day ends up in the base name of the download: this instant gives
// "10_03_24_14_07_09-". Changing it means changing the literal dates and names in the checks too.
const QDateTime kNow(kToday, QTime(14, 7, 9));

// Returns the same instant on each call, so a run that crosses midnight still sees one "today".
QDateTime fixedClock()
{
    return kNow;
}

// Same text form as the controller's date fields, so a row can be compared with lastDownloadDate()
// directly; kToday becomes "10.03.2024".
QString dayText(const QDate& date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// The workflow seam: what the job handed in, and a scripted answer.
struct Script {
    // None answers at once. UntilStop answers as soon as the stop flag is up. UntilReleased pays
    // no attention to the flag and waits for letGo(), which plays a job that does not heed a stop.
    enum class Wait { None, UntilStop, UntilReleased };

    // The runner holds this from entry to return and gives it up only while it waits on the
    // condition variable. The log and progress callbacks therefore run with it held, and nothing
    // they call directly may lock it again.
    std::mutex mutex;
    std::condition_variable released;
    // Also serves as the sign that the job has really begun; see callCount().
    int calls = 0;
    // Copies, so they can still be read after the job and its arguments are gone.
    DownloadSettings settings;
    DownloadOptions options;
    // The stop flag as the runner found it on entry. True here would mean that an earlier stop()
    // had leaked into a new job.
    bool stopAtStart = false;
    bool stopAtEnd = false;

    // Set before start().
    QStringList lines;
    // Sent after all of the lines, not interleaved with them.
    QList<int> progress;
    DownloadResult result;
    // May be changed between two jobs of one test, but only once jobAlive() is false, since tests
    // write it without the mutex.
    Wait wait = Wait::None;
    // Stays true once set, so a second UntilReleased job with the same script would not wait.
    bool release = false;

    // The flag changes under the mutex so that the wake-up cannot fall between the runner's check
    // of it and its going to sleep. Notifying after the unlock lets the woken thread take the
    // mutex at once.
    void letGo()
    {
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
    }
    // Blocks while the runner is busy. A result of 1 therefore means that the runner has already
    // copied its arguments and sent its lines, and is now either waiting or finished.
    int callCount()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// The lambda holds its own shared pointer, so the script outlives a job that goes on after the
// test has dropped m_script or the controller.
QmlDownloadController::Runner runnerOf(std::shared_ptr<Script> script)
{
    return [script](const DownloadSettings& settings, const DownloadOptions& options,
                    const std::atomic<bool>& stop, DownloadWorkflow::LogCallback log,
                    DownloadWorkflow::ProgressCallback progress) {
        // A unique_lock and not a lock_guard, because the waits below have to release it.
        std::unique_lock lock(script->mutex);
        ++script->calls;
        script->settings = settings;
        script->options = options;
        script->stopAtStart = stop.load();
        for (const QString& line : script->lines)
            log(line);
        for (int value : script->progress)
            progress(value);
        // The stop flag is a plain atomic and nobody notifies the condition variable when it goes
        // up, hence the poll every 5 ms. Waiting on the variable instead of sleeping also frees
        // the mutex, which lets callCount() through.
        if (script->wait == Script::Wait::UntilStop) {
            while (!stop.load())
                script->released.wait_for(lock, std::chrono::milliseconds(5));
            // Built here and not taken from the script, so a test that uses UntilStop need not
            // prepare a result.
            DownloadResult stopped;
            stopped.error = QStringLiteral("Выгрузка остановлена");
            script->stopAtEnd = true;
            return stopped;
        }
        // The predicate covers spurious wake-ups and also a letGo() that came before the runner
        // got this far.
        if (script->wait == Script::Wait::UntilReleased)
            script->released.wait(lock, [&] { return script->release; });
        // Records a stop that was raised while the job ran, even though this branch did not react
        // to it.
        script->stopAtEnd = stop.load();
        return script->result;
    };
}

// The path is only text to be passed on to outputPath(); no such file is created.
DownloadResult success()
{
    DownloadResult result;
    result.success = true;
    result.output = QStringLiteral("/tmp/out.ddd");
    return result;
}

// Sets the text alone. The kind of link failure keeps its default unless the test sets it on the
// result afterwards.
DownloadResult failure(const QString& text)
{
    DownloadResult result;
    result.error = text;
    return result;
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus "_data", and calls
// init() and cleanup() around each of those runs. Rows therefore do not see each other's settings
// or files.
class TestDownloadController : public QObject {
    Q_OBJECT

    std::unique_ptr<QmlSettingsController> m_settings;
    // Holds a bare pointer to the settings above, so it has to be destroyed first. The order of
    // these two members gives that, since members are destroyed in reverse order of declaration.
    std::unique_ptr<QmlDownloadController> m_controller;
    // Replaced by each make(), so a test has to set up its script after that call and before
    // start().
    std::shared_ptr<Script> m_script;

    // Replaces the previous controller, which leaves a reference from an earlier call dangling.
    // The runner is installed here, before a test can call start().
    QmlDownloadController& make()
    {
        m_controller = std::make_unique<QmlDownloadController>(m_settings.get(), nullptr);
        m_script = std::make_shared<Script>();
        m_controller->setRunner(runnerOf(m_script));
        return *m_controller;
    }

    // Starts a download and waits for its result.
    bool runToEnd(QmlDownloadController& c)
    {
        // A refused start leaves running() false on return, so the helper reports it at once
        // instead of waiting out the ten seconds.
        c.start();
        if (!c.running())
            return false;
        // qWaitFor() processes events while it waits, so what the job's thread posts can be
        // delivered. Both conditions are needed because running() can be false while the job still
        // lives, as it is after a stop that gave up. Once this returns true, tests read the script
        // without its mutex.
        return QTest::qWaitFor([&] { return !c.running() && !c.jobAlive(); }, 10000);
    }

    // Packs the whole choice into one string, so a row also catches a flag that changed when it
    // should not. Five digits for kinds and card options come first, then five for the requested
    // blocks: "0000011111" means nothing chosen and all blocks requested.
    static QString flags(const QmlDownloadController& c)
    {
        QString out;
        for (bool b : {c.needTacho(), c.needNkm(), c.needCard(), c.externalCard(), c.onlyCard(),
                       c.requestOverview(), c.requestActivities(), c.requestEvents(),
                       c.requestDetailedSpeed(), c.requestTechnicalData()})
            out += b ? QLatin1Char('1') : QLatin1Char('0');
        return out;
    }

    // The same packing for what the page lets the user touch: the three kinds, the external card,
    // the only-card option, the block requests. "100001" means that only the tachograph kind and
    // the blocks are open.
    static QString enabling(const QmlDownloadController& c)
    {
        QString out;
        for (bool b : {c.needTachoEnabled(), c.needNkmEnabled(), c.needCardEnabled(),
                       c.externalCardEnabled(), c.onlyCardVisible(), c.requestBlocksEnabled()})
            out += b ? QLatin1Char('1') : QLatin1Char('0');
        return out;
    }

private slots:
    // The clock source is static, so it stays in force for the controllers of all the tests and is
    // taken out again in cleanupTestCase().
    void initTestCase() { ovrant::logging::Clock::setSource(&fixedClock); }
    void cleanupTestCase() { ovrant::logging::Clock::setSource(nullptr); }

    void init()
    {
        // Has to go before the settings controller is built, or a LastDownloadDate stored by an
        // earlier row would be there again.
        QFile::remove(AppPaths::database(QStringLiteral("SettingsDB.db")));
        // Removes the folder itself and not just its contents, so tests that write files have to
        // create it first.
        QDir(AppPaths::downloadDirectory()).removeRecursively();
        m_settings = std::make_unique<QmlSettingsController>(noDevices());
        // The blanks around the name are there to be trimmed: freshController() still sees them,
        // and startHandsTheLinkAndTheChoice() finds them gone after start().
        m_settings->setDownloadPort(QStringLiteral(" /dev/ttyTEST0 "));
        // The two rates differ so that a mix-up of start and maximum shows in the checks.
        m_settings->setDownloadStartBaud(19200);
        m_settings->setDownloadMaxBaud(57600);
        m_settings->setUsePelrin(true);
        m_settings->setPelrinPort(QStringLiteral("/dev/ttyPELRIN"));
        m_settings->setCardReader(QStringLiteral("Reader 0"));
    }

    // The controller goes first because it points at the settings. A failed check leaves its slot
    // early, so a job may still be running at this point.
    void cleanup()
    {
        m_controller.reset();
        m_settings.reset();
    }

    void freshController()
    {
        QmlDownloadController& c = make();
        // No kind and no card option is on, while all five blocks are requested from the
        // beginning.
        QCOMPARE(flags(c), QStringLiteral("0000011111"));
        QCOMPARE(c.newNkm(), true);
        QCOMPARE(c.downloadMode(), QStringLiteral("range"));
        // The suggested period starts seven days before today: 10 March minus 7 is 3 March.
        QCOMPARE(c.fromDate(), QStringLiteral("03.03.2024"));
        QCOMPARE(c.toDate(), QStringLiteral("10.03.2024"));
        QCOMPARE(c.progress(), 0);
        QCOMPARE(c.running(), false);
        // The port is shown exactly as stored until a start trims it.
        QCOMPARE(c.port(), QStringLiteral(" /dev/ttyTEST0 "));
        QCOMPARE(c.lastDownloadDate(), QString());
    }

    // Steps: T/N/C = kind on, t/n/c = kind off, E/e external card, O/o only card.
    void selectionRules_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("flags"); // T N C E O overview act ev speed tech
        QTest::addColumn<QString>("enabling");
        // Counts the changed signals of the last step only: 1 when the step altered something, 0
        // when it was ignored or had nothing to change.
        QTest::addColumn<int>("lastSignals");
        QTest::newRow("tacho") << "T"
                               << "1000011111"
                               << "100001" << 1;
        // Choosing a kind replaces the one before it. The block requests keep their values here
        // and are merely disabled, which is why the flags still end in 11111 while the last
        // enabling digit is 0.
        QTest::newRow("crypto after tacho") << "TN"
                                            << "0100011111"
                                            << "010000" << 1;
        // Switching the kind off does not bring the tachograph choice back; everything is open
        // again except the only-card option, which shows only with the card.
        QTest::newRow("crypto off") << "TNn"
                                    << "0000011111"
                                    << "111101" << 1;
        QTest::newRow("card") << "C"
                              << "0010011111"
                              << "001110" << 1;
        // The external card reads as enabled while no kind is chosen, yet setting it without the
        // card is ignored and gives no signal.
        QTest::newRow("external without card") << "E"
                                               << "0000011111"
                                               << "111101" << 0;
        QTest::newRow("only card without card") << "O"
                                                << "0000011111"
                                                << "111101" << 0;
        QTest::newRow("external with card") << "CE"
                                            << "0011011111"
                                            << "001110" << 1;
        // The only-card option clears all five block requests, and the row after this one shows
        // them all come back when it is switched off.
        QTest::newRow("only card") << "CO"
                                   << "0010100000"
                                   << "001110" << 1;
        QTest::newRow("only card off") << "COo"
                                       << "0010011111"
                                       << "001110" << 1;
        // Choosing the card again is not a no-op as long as its options are set: external and
        // only-card are dropped and the blocks return, with one signal for all of it.
        QTest::newRow("card again clears") << "CEOC"
                                           << "0010011111"
                                           << "001110" << 1;
        // Leaving the card kind must also undo what only-card did to the blocks, or the tachograph
        // download would ask for nothing.
        QTest::newRow("tacho after only card") << "COT"
                                               << "1000011111"
                                               << "100001" << 1;
        // With no options to reset, repeating the choice changes nothing and stays silent, unlike
        // the repeated card above.
        QTest::newRow("same kind twice") << "TT"
                                         << "1000011111"
                                         << "100001" << 0;
        QTest::newRow("external off without card") << "e"
                                                   << "0000011111"
                                                   << "111101" << 0;
    }

    void selectionRules()
    {
        QFETCH(QString, steps);
        QFETCH(QString, flags);
        QFETCH(QString, enabling);
        QFETCH(int, lastSignals);
        QmlDownloadController& c = make();
        QSignalSpy changed(&c, &QmlDownloadController::changed);
        for (QChar step : steps) {
            // Cleared before each step, so that the count after the loop belongs to the last one.
            changed.clear();
            switch (step.toLatin1()) {
            case 'T':
                c.setNeedTacho(true);
                break;
            case 't':
                c.setNeedTacho(false);
                break;
            case 'N':
                c.setNeedNkm(true);
                break;
            case 'n':
                c.setNeedNkm(false);
                break;
            case 'C':
                c.setNeedCard(true);
                break;
            case 'c':
                c.setNeedCard(false);
                break;
            case 'E':
                c.setExternalCard(true);
                break;
            case 'e':
                c.setExternalCard(false);
                break;
            case 'O':
                c.setOnlyCard(true);
                break;
            case 'o':
                c.setOnlyCard(false);
                break;
            default:
                QFAIL("unknown step");
            }
        }
        // The explicit this is needed because the fetched column has the same name as the helper
        // and hides it.
        QCOMPARE(this->flags(c), flags);
        QCOMPARE(this->enabling(c), enabling);
        QCOMPARE(changed.count(), lastSignals);
    }

    void downloadMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("stored");
        QTest::newRow("all") << "all"
                             << "all";
        QTest::newRow("fromLast") << "fromLast"
                                  << "fromLast";
        QTest::newRow("range") << "range"
                               << "range";
        // A name that is not known falls back to "range" and does not keep the mode set before.
        QTest::newRow("period") << "period"
                                << "range";
        // The comparison is case-sensitive, so "All" counts as unknown and becomes "range".
        QTest::newRow("All") << "All"
                             << "range";
        QTest::newRow("fromlast") << "fromlast"
                                  << "range";
        QTest::newRow("empty") << ""
                               << "range";
    }

    void downloadMode()
    {
        QFETCH(QString, mode);
        QFETCH(QString, stored);
        QmlDownloadController& c = make();
        // Moves away from the initial "range" first. Without this, a setter that simply ignored
        // unknown names would pass the fallback rows too.
        c.setDownloadMode(QStringLiteral("all"));
        c.setDownloadMode(mode);
        QCOMPARE(c.downloadMode(), stored);
    }

    void startHandsTheLinkAndTheChoice()
    {
        QmlDownloadController& c = make();
        // These three setters move away from the initial state, so the checks below can tell a
        // choice that was passed on from a default.
        c.setNeedTacho(true);
        c.setNewNkm(false);
        c.setRequestEvents(false);
        QVERIFY(runToEnd(c));
        QCOMPARE(m_script->callCount(), 1);
        // Read without the mutex, which is fine only because runToEnd() has seen the job end.
        const DownloadSettings& s = m_script->settings;
        // The start writes the trimmed name back, so the page and the workflow show the same port.
        QCOMPARE(c.port(), QStringLiteral("/dev/ttyTEST0"));
        QCOMPARE(s.port, QStringLiteral("/dev/ttyTEST0"));
        QCOMPARE(s.startBaud, 19200);
        QCOMPARE(s.maxBaud, 57600);
        QCOMPARE(s.usePelrin, true);
        QCOMPARE(s.pelrinPort, QStringLiteral("/dev/ttyPELRIN"));
        QCOMPARE(s.cardReader, QStringLiteral("Reader 0"));
        QCOMPARE(s.androidBluetooth, false);
        // Day, month, two-digit year, then hours, minutes and seconds of the fixed clock, each
        // with two digits, and a closing hyphen.
        QCOMPARE(s.fileBaseName, QStringLiteral("10_03_24_14_07_09-"));
        const DownloadOptions& o = m_script->options;
        QCOMPARE(o.needTacho, true);
        QCOMPARE(o.needNkm, false);
        QCOMPARE(o.newNkm, false);
        QCOMPARE(o.requestEvents, false);
        QCOMPARE(o.requestActivities, true);
        // The mode travels as a number: 2 is "range", which is in force because this test did not
        // choose another.
        QCOMPARE(o.downloadMode, 2);
        QCOMPARE(m_script->stopAtStart, false);
    }

    void pinBuffer_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QByteArray>("sent");
        // The digits go out as their character codes and the rest of the eight bytes is filled
        // with FF: "1234" is 31 32 33 34 followed by four FF.
        QTest::newRow("four digits") << "1234" << QByteArray::fromHex("31323334FFFFFFFF");
        QTest::newRow("eight digits") << "12345678" << QByteArray::fromHex("3132333435363738");
        // An empty PIN is no error here, because the test chooses the tachograph and not an
        // external card; it becomes eight filler bytes.
        QTest::newRow("empty") << "" << QByteArray::fromHex("FFFFFFFFFFFFFFFF");
    }

    void pinBuffer()
    {
        QFETCH(QString, pin);
        QFETCH(QByteArray, sent);
        QmlDownloadController& c = make();
        c.setNeedTacho(true);
        c.setCardPin(pin);
        QVERIFY(runToEnd(c));
        QCOMPARE(m_script->settings.cardPin, sent);
        // The PIN is wiped from the controller after it has been handed over, so the next download
        // needs it typed again.
        QCOMPARE(c.cardPin(), QString());
    }

    void externalCardWithoutPinIsRefused()
    {
        QmlDownloadController& c = make();
        c.setNeedCard(true);
        c.setExternalCard(true);
        QSignalSpy state(&c, &QmlDownloadController::stateChanged);
        c.start();
        QCOMPARE(c.running(), false);
        QCOMPARE(c.lastError(), QStringLiteral("Введите PIN-код карты мастерской"));
        // The bare text, without the "Ошибка выгрузки" prefix that a job which ran and failed
        // gets.
        QCOMPARE(c.statusText(), c.lastError());
        // One signal for the whole refusal, although both the error and the status line changed.
        QCOMPARE(state.count(), 1);
        // Gives a job started by mistake the time to reach the runner; without the wait, the zero
        // below would prove little.
        QTest::qWait(20);
        QCOMPARE(m_script->callCount(), 0);

        // Four zeros are a real PIN and must not be taken for a missing one. The same controller
        // also has to work again after the refusal.
        c.setCardPin(QStringLiteral("0000"));
        QVERIFY(runToEnd(c));
        QCOMPARE(m_script->options.externalCard, true);
        QCOMPARE(m_script->settings.cardPin, QByteArray::fromHex("30303030FFFFFFFF"));
    }

    // A PIN the card cannot hold never reaches it, and is not kept.
    void pinThatIsNotOneToEightDigitsIsRefused_data()
    {
        QTest::addColumn<QString>("pin");
        // One digit more than the eight bytes of the PIN buffer can take.
        QTest::newRow("nine digits") << "123456789";
        // Signs and group separators can pass a lenient number parser, so this row and the next
        // hold the check to plain digits.
        QTest::newRow("plus sign") << "+12";
        QTest::newRow("group separator") << "1,234";
        QTest::newRow("letters") << "12ab";
    }

    void pinThatIsNotOneToEightDigitsIsRefused()
    {
        QFETCH(QString, pin);
        QmlDownloadController& c = make();
        c.setNeedCard(true);
        c.setExternalCard(true);
        c.setCardPin(pin);
        c.start();
        QCOMPARE(c.running(), false);
        QCOMPARE(c.lastError(), QStringLiteral("PIN-код карты мастерской: от 1 до 8 цифр"));
        QCOMPARE(c.statusText(), c.lastError());
        // The field is emptied on a refusal as well, not only after a PIN has been sent.
        QCOMPARE(c.cardPin(), QString());
        QTest::qWait(20);
        QCOMPARE(m_script->callCount(), 0);
    }

    // In the period mode a field that holds no day of the calendar stops
    // "Выгрузка" with its text; nothing is put in its place.
    void invalidDateIsRefused_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("error");
        // Has the right form, but February 2024 ends on the 29th, so the form alone is not enough.
        QTest::newRow("no such day") << "31.02.2024"
                                     << "05.03.2024"
                                     << "Неверная дата: 31.02.2024";
        QTest::newRow("not a date") << "01.03.2024"
                                    << "garbage"
                                    << "Неверная дата: garbage";
        // The message quotes the typed text, which is empty here, so it ends after the colon and a
        // blank.
        QTest::newRow("empty") << ""
                               << "05.03.2024"
                               << "Неверная дата: ";
        QTest::newRow("slashes") << "01/03/2024"
                                 << "05.03.2024"
                                 << "Неверная дата: 01/03/2024";
    }

    void invalidDateIsRefused()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, error);
        QmlDownloadController& c = make();
        c.setNeedTacho(true);
        c.setDownloadMode(QStringLiteral("range"));
        c.setFromDate(from);
        c.setToDate(to);
        c.start();
        QCOMPARE(c.running(), false);
        QCOMPARE(c.lastError(), error);
        QCOMPARE(c.statusText(), error);
        // The typed text stays in both fields, so the user can correct it instead of finding
        // another date there.
        QCOMPARE(c.fromDate(), from);
        QCOMPARE(c.toDate(), to);
        QTest::qWait(20);
        QCOMPARE(m_script->callCount(), 0);
        // The same fields are not looked at in the other modes.
        c.setDownloadMode(QStringLiteral("all"));
        // Nothing else was changed since the refusal, so the mode alone decides whether the bad
        // dates matter.
        QVERIFY(runToEnd(c));
        QCOMPARE(m_script->callCount(), 1);
    }

    // The end of a download says what the tachograph left out of the period.
    void successSaysWhatThePeriodLacked_data()
    {
        QTest::addColumn<QList<int>>("days"); // asked, refused, given
        QTest::addColumn<QString>("status");
        QTest::newRow("no day asked") << QList<int>{0, 0, 0} << "Выгрузка завершена";
        QTest::newRow("every day given") << QList<int>{3, 0, 3} << "Выгрузка завершена";
        // The counts are refused and asked, so 3 asked with 1 refused reads "1 из 3"; the days
        // that did arrive keep the first clause of the next row out.
        QTest::newRow("one day refused")
            << QList<int>{3, 1, 2}
            << "Выгрузка завершена: запросов дней отклонено тахографом: 1 из 3";
        // No day was received, so the sentence about missing activity data comes first, followed
        // by the refusals after a semicolon.
        QTest::newRow("every day refused")
            << QList<int>{3, 3, 0}
            << "Выгрузка завершена: за выбранный период тахограф не передал данные о "
               "деятельности; запросов дней отклонено тахографом: 3 из 3";
        // Two days were asked and none refused, yet none came with data. Only the sentence about
        // the missing data is left, as there are no refusals to count.
        QTest::newRow("days answered without data")
            << QList<int>{2, 0, 0}
            << "Выгрузка завершена: за выбранный период тахограф не передал данные о "
               "деятельности";
    }

    void successSaysWhatThePeriodLacked()
    {
        QFETCH(QList<int>, days);
        QFETCH(QString, status);
        QmlDownloadController& c = make();
        c.setNeedTacho(true);
        // Has to come after make(), which creates the script, and before the start that reads it.
        m_script->result = success();
        m_script->result.dayRequests = days.at(0);
        m_script->result.dayRefusals = days.at(1);
        m_script->result.daysReceived = days.at(2);
        QVERIFY(runToEnd(c));
        QCOMPARE(c.statusText(), status);
        // Missing days are a remark on a success and must not turn up as an error.
        QVERIFY(c.lastError().isEmpty());
        QCOMPARE(c.outputPath(), QStringLiteral("/tmp/out.ddd"));
    }

    void cryptoModuleStartsIndeterminate()
    {
        QmlDownloadController& c = make();
        c.setNeedNkm(true);
        // Holds the job back so that the state right after start() can be looked at before a
        // result replaces it.
        m_script->wait = Script::Wait::UntilReleased;
        m_script->result = success();
        c.start();
        QCOMPARE(c.running(), true);
        // Minus one is the indeterminate state; the crypto module starts in it, where a fresh
        // controller shows 0.
        QCOMPARE(c.progress(), -1);
        QCOMPARE(c.statusText(), QStringLiteral("Подготовка выгрузки СКЗИ..."));
        m_script->letGo();
        QTRY_VERIFY(!c.running());
        // Success alone sets 100: the script sent no progress values in this test.
        QCOMPARE(c.progress(), 100);
        QCOMPARE(c.statusText(), QStringLiteral("Выгрузка завершена"));
        QCOMPARE(c.outputPath(), QStringLiteral("/tmp/out.ddd"));
        // A crypto-module download leaves the date of the last download alone.
        QCOMPARE(c.lastDownloadDate(), QString());
    }

    void logAndProgressArriveInOrder()
    {
        QmlDownloadController& c = make();
        c.setNeedTacho(true);
        m_script->lines = {QStringLiteral("первая"), QStringLiteral("вторая")};
        m_script->progress = {10, 40};
        m_script->result = failure(QStringLiteral("Нет ответа"));
        QSignalSpy lines(&c, &QmlDownloadController::logLine);
        QVector<int> progressSeen;
        QStringList statusSeen; // the status line as each state change shows it
        // Noted at the moment of each signal, because by the end of the job the status line holds
        // only the final error.
        connect(&c, &QmlDownloadController::stateChanged, this, [&] {
            progressSeen.append(c.progress());
            statusSeen.append(c.statusText());
        });
        QVERIFY(runToEnd(c));
        // The status line follows the workflow's lines as they come.
        QVERIFY(statusSeen.contains(QStringLiteral("первая")));
        // indexOf() gives -1 for a missing text, so this fails both when the second line never
        // showed and when it showed too early.
        QVERIFY(statusSeen.indexOf(QStringLiteral("вторая")) >
                statusSeen.indexOf(QStringLiteral("первая")));
        QCOMPARE(lines.count(), 2);
        QCOMPARE(lines.at(0).at(0).toString(), QStringLiteral("первая"));
        QCOMPARE(lines.at(1).at(0).toString(), QStringLiteral("вторая"));
        QVERIFY(progressSeen.contains(40));
        // A failure keeps the last percentage.
        QCOMPARE(c.progress(), 40);
        QCOMPARE(c.lastError(), QStringLiteral("Нет ответа"));
        QCOMPARE(c.statusText(), QStringLiteral("Ошибка выгрузки: Нет ответа"));
    }

    // The workflow's failure reaches the page as its cause: silence by its
    // kind (the transport's detail stays in the log), a stop in one text
    // wherever it came, the workflow's own sentences as written.
    void failureReadsAsItsCause_data()
    {
        // Carried as an int and turned back into LinkFailure in the test, so the enum itself need
        // not serve as a column type.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown");
        // For a timeout the kind decides and the text is dropped as a whole, since it carries
        // transport details that are of no use on the page.
        QTest::newRow("silent tachograph")
            << int(LinkFailure::Timeout)
            << "Нет ответа тахографа: service frame timeout; elapsedMs=400; rawBytes=0; "
               "partialFrameBytes=0; rxTail="
            << "Тахограф не отвечает. Проверьте кабель, питание и зажигание.";
        // Together with the next row: two different texts of the same kind have to end in one
        // sentence.
        QTest::newRow("stop before the link was up")
            << int(LinkFailure::Cancelled) << "Операция остановлена"
            << "Выгрузка остановлена";
        QTest::newRow("stop during the transfer")
            << int(LinkFailure::Cancelled) << "Выгрузка остановлена"
            << "Выгрузка остановлена";
        // For this kind the text is passed on unchanged, because it already names the cause.
        QTest::newRow("a block that could not be written")
            << int(LinkFailure::Io)
            << "Не удалось записать файл выгрузки: недостаточно места на диске"
            << "Не удалось записать файл выгрузки: недостаточно места на диске";
        QTest::newRow("a refused request") << int(LinkFailure::Protocol) << "Ошибка запроса обзора"
                                           << "Ошибка запроса обзора";
    }

    void failureReadsAsItsCause()
    {
        QFETCH(int, kind);
        QFETCH(QString, error);
        QFETCH(QString, shown);
        QmlDownloadController& c = make();
        c.setNeedTacho(true);
        m_script->result = failure(error);
        m_script->result.failure = LinkFailure(kind);
        QVERIFY(runToEnd(c));
        QCOMPARE(c.lastError(), shown);
        QCOMPARE(c.statusText(), QStringLiteral("Ошибка выгрузки: %1").arg(shown));
        // Catches technical detail that slips through into the Russian status line, such as
        // "timeout" or "elapsedMs".
        QVERIFY2(ovrant::test::latinWords(c.statusText()).isEmpty(), qPrintable(c.statusText()));
    }

    void failedCryptoModuleShowsNoNegativeProgress()
    {
        QmlDownloadController& c = make();
        c.setNeedNkm(true);
        m_script->result = failure(QStringLiteral("Нет ответа"));
        QVERIFY(runToEnd(c));
        // The job began at -1 and no percentage ever arrived. Keeping the last value, as a failure
        // otherwise does, would leave the bar indeterminate, so it falls back to 0.
        QCOMPARE(c.progress(), 0);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDate>("sentFrom");
        QTest::addColumn<QDate>("sentTo");
        QTest::addColumn<QDate>("sentLast");
        // A default-constructed QDate is invalid and equals any other such date, so it can stand
        // for "no date sent" in a comparison.
        const QDate none;
        QTest::newRow("range as typed") << "range"
                                        << "01.03.2024"
                                        << "05.03.2024"
                                        << "" << QDate(2024, 3, 1) << QDate(2024, 3, 5) << none;
        // Both ends are raised to 1 January 2000, so the two different days of 1960 become the
        // same one.
        QTest::newRow("before 2000") << "range"
                                     << "01.01.1960"
                                     << "02.01.1960"
                                     << "" << QDate(2000, 1, 1) << QDate(2000, 1, 1) << none;
        // The end of the period is cut at today, while the start is left as typed.
        QTest::newRow("after today") << "range"
                                     << "01.03.2024"
                                     << "01.01.2099"
                                     << "" << QDate(2024, 3, 1) << kToday << none;
        // The mode is still sent as "fromLast", with no last date but with the typed period
        // alongside.
        QTest::newRow("fromLast without date")
            << "fromLast"
            << "01.03.2024"
            << "05.03.2024"
            << "" << QDate(2024, 3, 1) << QDate(2024, 3, 5) << none;
        // Empty fields are not refused in this mode. In their place the job gets the usual week, 3
        // to 10 March, together with the stored 7 March.
        QTest::newRow("fromLast with date")
            << "fromLast"
            << ""
            << ""
            << "07.03.2024" << kToday.addDays(-7) << kToday << QDate(2024, 3, 7);
        // A stored date is sent along only in the "fromLast" mode; here it stays behind.
        QTest::newRow("range ignores the stored date")
            << "range"
            << "01.03.2024"
            << "05.03.2024"
            << "07.03.2024" << QDate(2024, 3, 1) << QDate(2024, 3, 5) << none;
    }

    void dates()
    {
        QFETCH(QString, mode);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, stored);
        QFETCH(QDate, sentFrom);
        QFETCH(QDate, sentTo);
        QFETCH(QDate, sentLast);
        // Stored before make(), so that the controller finds the date from the beginning.
        if (!stored.isEmpty())
            QVERIFY(m_settings->persistValue("Main", "LastDownloadDate", stored, "String"));
        QmlDownloadController& c = make();
        QCOMPARE(c.lastDownloadDate(), stored);
        c.setNeedTacho(true);
        c.setDownloadMode(mode);
        c.setFromDate(from);
        c.setToDate(to);
        QVERIFY(runToEnd(c));
        QCOMPARE(m_script->options.fromDate, sentFrom);
        QCOMPARE(m_script->options.toDate, sentTo);
        QCOMPARE(m_script->options.lastDownloadDate, sentLast);
        // The rows use two modes only: 1 for "fromLast" and 2 for "range".
        QCOMPARE(m_script->options.downloadMode, mode == "fromLast" ? 1 : 2);
    }

    // The job starts without a kind; the workflow decides.
    void nothingChosenStillAsksTheWorkflow()
    {
        QmlDownloadController& c = make();
        // runToEnd() fails if start() refuses, so this also shows that the controller itself makes
        // no check of the kind.
        QVERIFY(runToEnd(c));
        QCOMPARE(m_script->callCount(), 1);
        QCOMPARE(m_script->options.needTacho || m_script->options.needNkm ||
                     m_script->options.needCard,
                 false);
    }

    // Which outcome stores the date of the last download, read again by a new
    // controller.
    void storedDate_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("tacho");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QString today = dayText(kToday);
        QTest::newRow("all, tacho, success") << "all" << true << true << ""
                                             << ""
                                             << "" << today;
        // A failed download keeps the old date, so the next "fromLast" still covers the days that
        // were not fetched.
        QTest::newRow("all, tacho, failure") << "all" << true << false << ""
                                             << ""
                                             << "01.03.2024"
                                             << "01.03.2024";
        QTest::newRow("all, crypto, success") << "all" << false << true << ""
                                              << ""
                                              << "01.03.2024"
                                              << "01.03.2024";
        QTest::newRow("fromLast, tacho, success") << "fromLast" << true << true << ""
                                                  << ""
                                                  << "01.03.2024" << today;
        // The end date is empty, which the "range" mode would refuse; here the download runs and
        // stores today.
        QTest::newRow("fromLast without date") << "fromLast" << true << true << "08.03.2024"
                                               << ""
                                               << "" << today;
        // The period from 1 March to today takes in the stored 5 March, so no day is left out and
        // the date moves on to today.
        QTest::newRow("range up to today")
            << "range" << true << true << "01.03.2024" << today << "05.03.2024" << today;
        // Between the stored 5 March and the start on 7 March, 6 March was not fetched. Moving the
        // date on would hide that gap, so it stays.
        QTest::newRow("range after the stored date")
            << "range" << true << true << "07.03.2024" << today << "05.03.2024"
            << "05.03.2024";
        // The period takes in the stored 2 March but ends on 5 March, before today, so the date
        // does not move, not even to the 5th.
        QTest::newRow("range in the past") << "range" << true << true << "01.03.2024"
                                           << "05.03.2024"
                                           << "02.03.2024"
                                           << "02.03.2024";
        QTest::newRow("range, crypto") << "range" << false << true << "01.03.2024" << today << ""
                                       << "";
    }

    void storedDate()
    {
        QFETCH(QString, mode);
        QFETCH(bool, tacho);
        QFETCH(bool, ok);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, before);
        QFETCH(QString, after);
        if (!before.isEmpty())
            QVERIFY(m_settings->persistValue("Main", "LastDownloadDate", before, "String"));
        QmlDownloadController& c = make();
        if (tacho)
            c.setNeedTacho(true);
        else
            c.setNeedNkm(true);
        c.setDownloadMode(mode);
        c.setFromDate(from);
        c.setToDate(to);
        m_script->result = ok ? success() : failure(QStringLiteral("Нет ответа"));
        QVERIFY(runToEnd(c));
        QCOMPARE(c.lastDownloadDate(), after);

        // A second controller on the same settings shows that the date was really stored and not
        // merely held by the first one.
        QmlDownloadController reloaded(m_settings.get(), nullptr);
        QCOMPARE(reloaded.lastDownloadDate(), after);
    }

    void stopWithoutAJobOnlySetsTheFlag()
    {
        QmlDownloadController& c = make();
        QSignalSpy state(&c, &QmlDownloadController::stateChanged);
        QSignalSpy changed(&c, &QmlDownloadController::changed);
        // Raises the flag while there is no job to take it down again; the page hears nothing of
        // it.
        c.stop();
        QCOMPARE(state.count(), 0);
        QCOMPARE(changed.count(), 0);
        c.setNeedTacho(true);
        m_script->result = success();
        QVERIFY(runToEnd(c));
        // The start has to clear the flag before the runner sees it, or the stop above would end
        // this download.
        QCOMPARE(m_script->stopAtStart, false);
        QCOMPARE(m_script->stopAtEnd, false);
        QCOMPARE(c.statusText(), QStringLiteral("Выгрузка завершена"));
    }

    void stopEndsTheJobAndKeepsItsResult()
    {
        QmlDownloadController& c = make();
        c.setNeedTacho(true);
        m_script->wait = Script::Wait::UntilStop;
        c.start();
        // Makes sure that the stop meets a running job: the count can be read only once the runner
        // is in its wait.
        QTRY_COMPARE(m_script->callCount(), 1);
        c.stop();
        // Checked straight after stop() without processing events, so stop() itself has to wait
        // for the job and apply its result.
        QCOMPARE(c.running(), false);
        QCOMPARE(c.jobAlive(), false);
        // Carries the prefix because it comes from the job's own result; a stop that gives up
        // waiting shows the bare text instead.
        QCOMPARE(c.statusText(), QStringLiteral("Ошибка выгрузки: Выгрузка остановлена"));
        QCOMPARE(c.lastError(), QStringLiteral("Выгрузка остановлена"));
        // Nothing of the stopped job arrives later.
        QSignalSpy state(&c, &QmlDownloadController::stateChanged);
        QTest::qWait(50);
        QCOMPARE(state.count(), 0);
    }

    // A job that does not heed its flag: stop() gives up waiting, and no
    // other download starts until it has ended.
    void noStartWhileAJobStopGaveUpOnLives()
    {
        QmlDownloadController& c = make();
        c.setNeedTacho(true);
        // Shortens the wait in stop() to 100 ms, so the test does not have to sit through the
        // normal bound.
        c.setStopBoundMs(100);
        m_script->wait = Script::Wait::UntilReleased;
        m_script->result = success();
        c.start();
        QTRY_COMPARE(m_script->callCount(), 1);
        c.stop();
        QCOMPARE(c.running(), false);
        // The job has returned nothing yet, so stop() writes this text itself, without the error
        // prefix.
        QCOMPARE(c.statusText(), QStringLiteral("Выгрузка остановлена"));
        QVERIFY(c.jobAlive());
        // Ignored while the old job lives. That no second job was queued shows at the end, where
        // the count is 2 and not 3.
        c.start();
        QCOMPARE(c.running(), false);
        m_script->letGo();
        QTRY_VERIFY(!c.jobAlive());
        // Its late result is not applied.
        QTest::qWait(20);
        // The job did return a success, but by then stop() had already closed it off, so the
        // status line must not change.
        QCOMPARE(c.statusText(), QStringLiteral("Выгрузка остановлена"));
        // The old job has ended, so the script can be set for the next one without taking the
        // mutex.
        m_script->wait = Script::Wait::None;
        QVERIFY(runToEnd(c));
        QCOMPARE(m_script->callCount(), 2);
        QCOMPARE(c.statusText(), QStringLiteral("Выгрузка завершена"));
    }

    void destroyedDuringAJob()
    {
        QmlDownloadController& c = make();
        c.setNeedTacho(true);
        m_script->wait = Script::Wait::UntilStop;
        c.start();
        QTRY_COMPARE(m_script->callCount(), 1);
        // The destructor has to raise the stop flag and wait for the job. If it returned earlier,
        // stopAtEnd could still be false below.
        m_controller.reset();
        std::lock_guard lock(m_script->mutex);
        QVERIFY(m_script->stopAtEnd);
    }

    void startWhileRunningDoesNothing()
    {
        QmlDownloadController& c = make();
        c.setNeedTacho(true);
        m_script->wait = Script::Wait::UntilReleased;
        c.start();
        // Created after the first start, so that only signals of the second one would be counted.
        QSignalSpy state(&c, &QmlDownloadController::stateChanged);
        c.start();
        QCOMPARE(state.count(), 0);
        // May come before the runner has begun to wait; the release flag is remembered, so the job
        // still ends.
        m_script->letGo();
        QTRY_VERIFY(!c.running());
        QCOMPARE(m_script->callCount(), 1);
    }

    void withoutSettingsNothingStarts()
    {
        // Built by hand because make() always passes the settings, and here the pointer has to be
        // null.
        QmlDownloadController c(nullptr, nullptr);
        c.setRunner(runnerOf(m_script = std::make_shared<Script>()));
        c.start();
        QCOMPARE(c.running(), false);
        QCOMPARE(c.port(), QString());
        QTest::qWait(20);
        QCOMPARE(m_script->callCount(), 0);
    }

    void folderAndSharing()
    {
        QmlDownloadController& c = make();
        QUrl opened;
        // Stands in for the system's file manager: it notes the address it was asked to open, and
        // returning false plays a failure.
        c.setFolderOpener([&](const QUrl& url) {
            opened = url;
            return false;
        });
        QSignalSpy state(&c, &QmlDownloadController::stateChanged);
        c.openDownloadFolder();
        QCOMPARE(opened, QUrl::fromLocalFile(AppPaths::downloadDirectory()));
        // init() removed the folder, so it has to be created before it is opened, even if the
        // opening then fails.
        QVERIFY(QFileInfo(AppPaths::downloadDirectory()).isDir());
        QCOMPARE(c.lastError(), QStringLiteral("Не удалось открыть папку выгрузки: %1")
                                    .arg(AppPaths::downloadDirectory()));
        // The page's line shows the folder's own text.
        QCOMPARE(c.statusText(), c.lastError());
        QCOMPARE(state.count(), 1);
        // On the desktop sharing is turned down with an explanation; the file does not even have
        // to exist for this.
        QCOMPARE(c.shareDddFile(QStringLiteral("/tmp/x.ddd")), false);
        QCOMPARE(c.lastError(), QStringLiteral("Общий доступ к файлу доступен в Android-версии."));
    }

    void files_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("decodable");
        QTest::addColumn<QString>("size");
        const QString tacho = QStringLiteral("Данные тахографа");
        const QString unknown = QStringLiteral("Неизвестный формат — расшифровка недоступна");
        // The extension is matched without regard to case, and two bytes are enough to name the
        // kind.
        QTest::newRow("capitals") << "X.DDD" << QByteArray::fromHex("7601") << true << tacho << true
                                  << "2 Байт";
        // The head is that of tachograph data, so only the ending keeps it out of the list. The
        // remaining columns are not compared for unlisted rows.
        QTest::newRow("block file")
            << "a.ddd.tmp" << QByteArray::fromHex("7601") << false << "" << false << "";
        // 2 + 1021 bytes make 1023, the largest size still written in bytes; one byte more, in the
        // next row, turns it into "1.0 КБ".
        QTest::newRow("1023 bytes")
            << "b.ddd" << QByteArray::fromHex("7605") + QByteArray(1021, 'x') << true << tacho
            << true << "1023 Байт";
        QTest::newRow("1024 bytes")
            << "c.ddd" << QByteArray::fromHex("0002") + QByteArray(1022, 'x') << true
            << "Карта водителя" << true << "1.0 КБ";
        // 1536 / 1024 = 1.5. The file starts with "xx", which names no kind, so it is listed but
        // cannot be decoded.
        QTest::newRow("1536 bytes")
            << "d.ddd" << QByteArray(1536, 'x') << true << unknown << false << "1.5 КБ";
        QTest::newRow("crypto module")
            << "e.ddd" << QByteArray::fromHex("7681") + QByteArray(10, 'x') << true
            << "Данные СКЗИ — расшифровка не поддерживается" << false << "12 Байт";
        QTest::newRow("empty") << "f.ddd" << QByteArray() << true << unknown << false << "0 Байт";
        // The first byte alone fits, but the kind needs two, so a shorter file is unknown and has
        // to be read without running past its end.
        QTest::newRow("one byte 76")
            << "g.ddd" << QByteArray::fromHex("76") << true << unknown << false << "1 Байт";
        // Every code of the first two bytes that names a kind, and its
        // neighbours that name none.
        const QString crypto = QStringLiteral("Данные СКЗИ — расшифровка не поддерживается");
        const QString card = QStringLiteral("Карта водителя");
        // The head serves both as the row's name and, read as hexadecimal, as the whole content of
        // the file. The unknown ones sit next to the known codes, including the gap at 7683, or,
        // like 0102 and 7702, share only the second byte with one.
        const struct {
            const char* head;
            QString kind;
            bool decodable;
        } codes[] = {
            {"7601", tacho, true},    {"7602", tacho, true},    {"7603", tacho, true},
            {"7604", tacho, true},    {"7605", tacho, true},    {"7600", unknown, false},
            {"7606", unknown, false}, {"7681", crypto, false},  {"7682", crypto, false},
            {"7684", crypto, false},  {"7685", crypto, false},  {"7680", unknown, false},
            {"7683", unknown, false}, {"7686", unknown, false}, {"0002", card, true},
            {"0001", unknown, false}, {"0003", unknown, false}, {"0102", unknown, false},
            {"7702", unknown, false},
        };
        for (const auto& code : codes) {
            QTest::newRow(qPrintable(QStringLiteral("code %1").arg(QLatin1String(code.head))))
                << "h.ddd" << QByteArray::fromHex(code.head) << true << code.kind << code.decodable
                << "2 Байт";
        }
    }

    void files()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, listed);
        QFETCH(QString, kind);
        QFETCH(bool, decodable);
        QFETCH(QString, size);
        const QDir folder(AppPaths::downloadDirectory());
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // A folder with the right ending lies beside the file, so a list that took folders would
        // have one row too many.
        QVERIFY(folder.mkpath(QStringLiteral("folder.ddd")));
        QmlDownloadController& c = make();
        const QVariantList rows = c.downloadedDddFiles();
        QCOMPARE(rows.size(), listed ? 1 : 0);
        if (!listed)
            return;
        const QVariantMap row = rows.at(0).toMap();
        QCOMPARE(row.value("name").toString(), name);
        QCOMPARE(row.value("path").toString(), QFileInfo(file).absoluteFilePath());
        QCOMPARE(row.value("kind").toString(), kind);
        QCOMPARE(row.value("decodable").toBool(), decodable);
        QCOMPARE(row.value("size").toString(), size);
        // The text above is rounded, so the exact size is checked separately.
        QCOMPARE(row.value("sizeBytes").toLongLong(), qint64(bytes.size()));
        QCOMPARE(row.value("modified").toString(),
                 QFileInfo(file).lastModified().toString("dd.MM.yyyy HH:mm:ss"));
    }

    // Only regular files are listed and read, also behind a link: a FIFO (or
    // a link to one) would block the interface thread in its open or read.
    void filesListOnlyRegularFiles_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("listed");
        QTest::newRow("FIFO") << "fifo" << false;
        QTest::newRow("link to a FIFO") << "link to fifo" << false;
        QTest::newRow("link to a folder") << "link to folder" << false;
        QTest::newRow("dangling link") << "dangling link" << false;
        QTest::newRow("link to a regular file") << "link to file" << true;
    }

    void filesListOnlyRegularFiles()
    {
        QFETCH(QString, what);
        QFETCH(bool, listed);
        // The link targets live outside the download folder, otherwise they would add rows of
        // their own.
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QDir folder(AppPaths::downloadDirectory());
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        const QString name = folder.filePath(QStringLiteral("x.ddd"));
        const QString fifo = elsewhere.filePath(QStringLiteral("pipe"));
        // Made for all rows, though only the link to it needs it. mkfifo() returns 0 on success
        // and takes the name in the file system's encoding.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const QString regular = elsewhere.filePath(QStringLiteral("real.ddd"));
        QFile file(regular);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromHex("7601"));
        file.close();
        if (what == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(name).constData(), 0600) == 0);
        else if (what == "link to fifo")
            QVERIFY(QFile::link(fifo, name));
        else if (what == "link to folder")
            QVERIFY(QFile::link(elsewhere.path(), name));
        else if (what == "dangling link")
            QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("gone")), name));
        else
            QVERIFY(QFile::link(regular, name));
        QmlDownloadController& c = make();
        // Nobody writes to the FIFO, so a blocking open for reading would not return. The bound of
        // one second catches a listing that waits for it.
        QElapsedTimer timer;
        timer.start();
        const QVariantList rows = c.downloadedDddFiles();
        QVERIFY(timer.elapsed() < 1000);
        QCOMPARE(rows.size(), listed ? 1 : 0);
        if (listed)
            QCOMPARE(rows.at(0).toMap().value("kind").toString(),
                     QStringLiteral("Данные тахографа"));
        // Removes the entry in the download folder, not what a link points to.
        QFile::remove(name);
    }

    void filesNewestFirst()
    {
        const QDir folder(AppPaths::downloadDirectory());
        QVERIFY(folder.mkpath(QStringLiteral(".")));
        const QDateTime base(QDate(2024, 1, 1), QTime(10, 0));
        int n = 0;
        // Created in an order that is neither the expected one nor its reverse, and the names do
        // not sort into it either, so only the modification times can give the right list.
        for (const QString& name :
             {QStringLiteral("old.ddd"), QStringLiteral("new.ddd"), QStringLiteral("mid.ddd")}) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("\x76\x01");
            // Writes the bytes out before the time is set; left in the buffer, they would be
            // written on closing and move the time to now.
            QVERIFY(file.flush());
            // Gives 10:00 for old, 11:00 for mid and 12:00 for new.
            const int hours = name == "old.ddd" ? 0 : name == "mid.ddd" ? 1 : 2;
            QVERIFY(
                file.setFileTime(base.addSecs(3600 * hours), QFileDevice::FileModificationTime));
            ++n;
        }
        QmlDownloadController& c = make();
        QStringList names;
        for (const QVariant& row : c.downloadedDddFiles())
            names << row.toMap().value("name").toString();
        // The extra parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(names, (QStringList{"new.ddd", "mid.ddd", "old.ddd"}));
        QCOMPARE(n, 3);
    }

    // The real workflow against the simulated tachograph: the new file is in
    // the list as tachograph data, the block files are gone.
    void endToEndWithTheSimulator()
    {
        ovrant::test::TachoSimulator tacho;
        QString error;
        QVERIFY2(tacho.start(&error), qPrintable(error));
        ovrant::test::DownloadSim sim(tacho);
        sim.setBlock(0x01, QByteArray(430, 'o'));
        sim.setBlock(0x81, QByteArray(40, 'n'));
        m_settings->setDownloadPort(tacho.portName());
        // Start and maximum are equal, so there is no higher rate to move up to during the
        // download.
        m_settings->setDownloadStartBaud(921600);
        m_settings->setDownloadMaxBaud(921600);
        m_settings->setUsePelrin(false);
        // Built without make(), because that would install the scripted runner in place of the
        // real workflow.
        m_controller = std::make_unique<QmlDownloadController>(m_settings.get(), nullptr);
        QmlDownloadController& c = *m_controller;
        c.setNeedTacho(true);
        // Switches off all the block requests but the overview, which keeps the transfer short.
        c.setRequestActivities(false);
        c.setRequestEvents(false);
        c.setRequestDetailedSpeed(false);
        c.setRequestTechnicalData(false);
        QSignalSpy lines(&c, &QmlDownloadController::logLine);
        c.start();
        // Allows twice the time of runToEnd(), since real data goes through a port here.
        QVERIFY(QTest::qWaitFor([&] { return !c.running() && !c.jobAlive(); }, 20000));
        QVERIFY2(c.lastError().isEmpty(), qPrintable(c.lastError()));
        QCOMPARE(c.progress(), 100);
        QVERIFY(lines.count() > 0);
        QVERIFY(c.outputPath().startsWith(AppPaths::downloadDirectory()));
        // Only the part that comes from the clock is fixed; whatever follows the hyphen is left
        // open.
        QVERIFY(QFileInfo(c.outputPath()).fileName().startsWith("10_03_24_14_07_09-"));
        const QVariantList rows = c.downloadedDddFiles();
        // Exactly one row, so neither a leftover of the transfer nor a second copy may be listed.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).toMap().value("path").toString(), c.outputPath());
        QCOMPARE(rows.at(0).toMap().value("kind").toString(), QStringLiteral("Данные тахографа"));
        QCOMPARE(QDir(AppPaths::downloadDirectory()).entryList({"*.tmp"}, QDir::Files),
                 QStringList());
        // The mode was left at "range", whose usual period reaches up to today, and no date was
        // stored before, so the success stores today.
        QCOMPARE(c.lastDownloadDate(), dayText(kToday));
    }

    // With no kind chosen the workflow refuses before it touches the port.
    void endToEndNothingChosen()
    {
        ovrant::test::TachoSimulator tacho;
        QString error;
        QVERIFY2(tacho.start(&error), qPrintable(error));
        ovrant::test::DownloadSim sim(tacho);
        m_settings->setDownloadPort(tacho.portName());
        m_controller = std::make_unique<QmlDownloadController>(m_settings.get(), nullptr);
        QmlDownloadController& c = *m_controller;
        c.start();
        QVERIFY(QTest::qWaitFor([&] { return !c.running() && !c.jobAlive(); }, 20000));
        // Only the beginning of the sentence is compared; the reason after the colon is left open.
        QVERIFY(c.lastError().startsWith(QStringLiteral("Не выбраны данные для выгрузки: ")));
        QCOMPARE(c.statusText(), QStringLiteral("Ошибка выгрузки: %1").arg(c.lastError()));
        // Leaves time for a request that might still be under way, so that the zero below means
        // something.
        QTest::qWait(50);
        QCOMPARE(tacho.requests().size(), 0);
    }
};

// The test class is defined in this .cpp and uses Q_OBJECT, so the code moc generates for it has
// to be included after the class, as is done below.
OVRANT_GUI_TEST_MAIN(TestDownloadController)
#include "tst_download_controller.moc"
