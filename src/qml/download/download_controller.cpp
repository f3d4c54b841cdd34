/*
 * Copies the page's choice and the settings' link into a shared state, runs one download on a
 * job's thread and brings the outcome back to the controller. start() checks the input, fills the
 * state and launches the job; log lines, percentages and the result return through
 * jobLink.deliver. A result arrives by one of two routes: the delivered handler, or stop(), which
 * waits on the state and applies it itself. m_jobState arbitrates: a handler whose state is no
 * longer the current one does nothing, and an unfinished state blocks a new start.
 */
#include "qml/download/download_controller.h"

#include "jobs/job.h"
#include "logging/clock.h"
#include "qml/settings/settings_controller.h"
#include "storage/app_paths.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QRegularExpression>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace ovrant::qml {

using download::DownloadOptions;
using download::DownloadResult;
using download::DownloadSettings;

// What one download shares with its job: the copied records going in, the
// result coming out. The job holds it and its own copy of the link, nothing of
// the controller's, so that a job left running reaches only this.
struct DownloadJobState {
    // The three input fields are filled before the job starts, so they are read without the mutex.
    DownloadSettings settings;
    DownloadOptions options;
    bool storesDate = false; // a success is a vehicle-unit download up to today

    // Guards finished and result, the two fields that both threads touch while the job runs.
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    std::optional<DownloadResult> result;

    // Job's thread, once the workflow has returned.
    void finish(const DownloadResult& value)
    {
        {
            // Both fields change under one lock, so a waiter that sees finished set also finds the
            // result.
            std::lock_guard lock(mutex);
            result = value;
            finished = true;
        }
        ended.notify_all();
    }
    bool hasFinished()
    {
        std::lock_guard lock(mutex);
        return finished;
    }
    // The result once the job has ended within bound.
    std::optional<DownloadResult> waitForResult(QDeadlineTimer bound)
    {
        std::unique_lock lock(mutex);
        // The predicate is tested before sleeping, so a job that has already ended costs no wait,
        // and a spurious wake-up does not count as an end.
        ended.wait_for(lock, bound.remainingTimeAsDuration(), [this] { return finished; });
        return finished ? result : std::nullopt;
    }
};

namespace {

const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
const QString kMainSection = QStringLiteral("Main");
const QString kLastDownloadKey = QStringLiteral("LastDownloadDate");
// The job's own wait once stop() has waited: the thread is then in its last
// steps or is left to end on its own.
constexpr int kJobJoinMs = 1000;
constexpr int kPinBytes = 8;
// The earliest day a download asks for; earlier days do not fit the
// tachograph's 32-bit time.
QDate earliestDay()
{
    return QDate(2000, 1, 1);
}

QDate withinPeriod(const QDate& date, const QDate& today)
{
    // qBound needs its lower limit not above the upper one, so today must not lie before 2000.
    // With today 10.03.2024, 15.04.2024 becomes 10.03.2024 and 31.12.1999 becomes 01.01.2000.
    return qBound(earliestDay(), date, today);
}

QDate dateOr(const QString& text, const QDate& fallback, const QDate& today)
{
    // Text in another form, such as 2024-03-10, gives an invalid date and so the fallback, which
    // is clamped as well.
    const QDate date = QDate::fromString(text, kDateFormat);
    return withinPeriod(date.isValid() ? date : fallback, today);
}

// One to eight decimal digits, as the card's PIN field holds them.
bool pinAcceptable(const QString& pin)
{
    // Static, so the pattern is compiled once. An empty PIN does not match; start() handles that
    // case separately.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,8}$"));
    return digits.match(pin).hasMatch();
}

// The PIN as the card takes it: its Latin-1 bytes, then 0xFF up to eight.
QByteArray pinBuffer(const QString& pin)
{
    // "1234" becomes 31 32 33 34 FF FF FF FF, and an empty PIN eight FF bytes.
    QByteArray buffer(kPinBytes, char(0xFF));
    QByteArray latin = pin.toLatin1();
    for (qsizetype i = 0; i < qMin<qsizetype>(kPinBytes, latin.size()); ++i)
        buffer[i] = latin.at(i);
    // The temporary copy of the digits is overwritten before its memory is released.
    latin.fill('\0');
    return buffer;
}

void wipe(QString& text)
{
    // Filling comes first because clear() alone would let go of the characters without overwriting
    // them.
    text.fill(QChar(0));
    text.clear();
}

// The default Runner. Each call builds its own workflow on the calling thread, so no workflow
// object is shared between downloads.
download::DownloadResult runWorkflow(const DownloadSettings& settings,
                                     const DownloadOptions& options, const std::atomic<bool>& stop,
                                     download::DownloadWorkflow::LogCallback log,
                                     download::DownloadWorkflow::ProgressCallback progress)
{
    download::DownloadWorkflow workflow;
    return workflow.run(settings, options, stop, std::move(log), std::move(progress));
}

} // namespace

// settings may be null: the port and last date then stay empty and start() returns at once. The
// pointer is not owned here.
QmlDownloadController::QmlDownloadController(QmlSettingsController* settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_downloadMode(QStringLiteral("range")),
      m_run(runWorkflow),
      m_openFolder([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    const QDate today = logging::Clock::today();
    m_fromDate = today.addDays(-7).toString(kDateFormat);
    m_toDate = today.toString(kDateFormat);
    if (m_settings) {
        m_port = m_settings->downloadPort();
        m_lastDownloadDate = m_settings->persistedValue(kMainSection, kLastDownloadKey, QString());
    }
}

QmlDownloadController::~QmlDownloadController()
{
    // Runs while all members still exist. It can block the interface thread while a job that was
    // told to stop comes to its end.
    stop();
}

bool QmlDownloadController::jobAlive() const
{
    // Differs from m_running after a stop() that ran out of time: running is already false, but
    // this stays true until the job calls finish().
    return m_jobState && !m_jobState->hasFinished();
}

// --- the choice -------------------------------------------------------------

namespace {

// Reports whether the value really changed, so that writing the same value again emits no signal
// and cannot keep property bindings triggering each other.
template <class T> bool assign(T& member, const T& value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

// For fields that affect no other field; setters with side effects are written out below.
#define OVRANT_PLAIN_SETTER(Name, Type, member)                                                    \
    void QmlDownloadController::Name(Type value)                                                   \
    {                                                                                              \
        if (assign(member, value))                                                                 \
            emit changed();                                                                        \
    }

OVRANT_PLAIN_SETTER(setPort, const QString&, m_port)
OVRANT_PLAIN_SETTER(setNewNkm, bool, m_newNkm)
OVRANT_PLAIN_SETTER(setCardPin, const QString&, m_cardPin)
OVRANT_PLAIN_SETTER(setFromDate, const QString&, m_fromDate)
OVRANT_PLAIN_SETTER(setToDate, const QString&, m_toDate)
OVRANT_PLAIN_SETTER(setRequestActivities, bool, m_requestActivities)
OVRANT_PLAIN_SETTER(setRequestEvents, bool, m_requestEvents)
OVRANT_PLAIN_SETTER(setRequestDetailedSpeed, bool, m_requestDetailedSpeed)
OVRANT_PLAIN_SETTER(setRequestTechnicalData, bool, m_requestTechnicalData)

#undef OVRANT_PLAIN_SETTER

void QmlDownloadController::chooseKind(bool tacho, bool nkm, bool card)
{
    // Read before the flag is cleared below. Only leaving card-only mode turns the request flags
    // back on; otherwise a change of kind would overwrite the user's own choice of blocks.
    const bool wasOnlyCard = m_onlyCard;
    bool any = assign(m_needTacho, tacho);
    // |= evaluates every assignment; a short-circuiting || would skip the rest after the first
    // change.
    any |= assign(m_needNkm, nkm);
    any |= assign(m_needCard, card);
    any |= assign(m_externalCard, false);
    any |= assign(m_onlyCard, false);
    any |= assign(m_requestOverview, true);
    if (wasOnlyCard) {
        any |= assign(m_requestActivities, true);
        any |= assign(m_requestEvents, true);
        any |= assign(m_requestDetailedSpeed, true);
        any |= assign(m_requestTechnicalData, true);
    }
    if (any)
        emit changed();
}

void QmlDownloadController::setNeedTacho(bool value)
{
    // The three kinds exclude each other: choosing one clears the other two, and passing false
    // leaves none chosen.
    chooseKind(value, false, false);
}

void QmlDownloadController::setNeedNkm(bool value)
{
    chooseKind(false, value, false);
}

void QmlDownloadController::setNeedCard(bool value)
{
    chooseKind(false, false, value);
}

void QmlDownloadController::setExternalCard(bool value)
{
    // Switching on needs the card kind; switching off is accepted at any time.
    if (value && !m_needCard)
        return;
    if (assign(m_externalCard, value))
        emit changed();
}

void QmlDownloadController::setOnlyCard(bool value)
{
    // The equality test protects the request flags: repeating the current value would otherwise
    // reset them all below.
    if ((value && !m_needCard) || value == m_onlyCard)
        return;
    m_onlyCard = value;
    // Card-only mode requests none of these five blocks. Leaving it turns all five on and does not
    // restore the earlier selection.
    m_requestOverview = !value;
    m_requestActivities = !value;
    m_requestEvents = !value;
    m_requestDetailedSpeed = !value;
    m_requestTechnicalData = !value;
    emit changed();
}

void QmlDownloadController::setDownloadMode(const QString& mode)
{
    // Any other text, an empty one included, becomes "range", so start() has just three modes to
    // map.
    const bool kept = mode == QLatin1String("all") || mode == QLatin1String("fromLast");
    if (assign(m_downloadMode, kept ? mode : QStringLiteral("range")))
        emit changed();
}

// --- the job ----------------------------------------------------------------

void QmlDownloadController::refuseStart(const QString& text)
{
    m_lastError = text;
    m_statusText = text;
    emit stateChanged();
}

void QmlDownloadController::start()
{
    // jobAlive() also covers a thread that stop() left behind; without it a second job could run
    // beside the first.
    if (m_running || jobAlive() || !m_settings)
        return;
    // A port named in the settings overrides the page's; a blank one leaves the page's port in
    // use.
    const QString settingsPort = m_settings->downloadPort().trimmed();
    if (!settingsPort.isEmpty())
        m_port = settingsPort;
    // Eight 0xFF bytes would cost the workshop card one of its PIN tries.
    if (m_externalCard && m_cardPin.isEmpty()) {
        refuseStart(QStringLiteral("Введите PIN-код карты мастерской"));
        return;
    }
    // So would a PIN the card cannot hold: signs, separators, a ninth digit.
    if (!m_cardPin.isEmpty() && !pinAcceptable(m_cardPin)) {
        // The rejected PIN is wiped, so the user has to type it anew.
        wipe(m_cardPin);
        emit changed();
        refuseStart(QStringLiteral("PIN-код карты мастерской: от 1 до 8 цифр"));
        return;
    }
    // A period that is not what the fields show is never downloaded.
    if (m_downloadMode == QLatin1String("range")) {
        // Only the form is checked here. A valid date outside the permitted period passes and is
        // clamped by dateOr() later.
        for (const QString* field : {&m_fromDate, &m_toDate}) {
            if (!QDate::fromString(*field, kDateFormat).isValid()) {
                refuseStart(QStringLiteral("Неверная дата: %1").arg(*field));
                return;
            }
        }
    }

    m_running = true;
    // The -1 is no percentage; if no progress replaces it, applyResult() and stop() raise it to 0
    // unless the download succeeds.
    m_progress = m_needNkm ? -1 : 0;
    m_outputPath.clear();
    m_lastError.clear();
    m_statusText = m_needNkm ? QStringLiteral("Подготовка выгрузки СКЗИ...")
                             : QStringLiteral("Начинаем выгрузку...");
    emit stateChanged();

    // The job's lambda shares ownership, so the state outlives the controller if the thread does.
    auto state = std::make_shared<DownloadJobState>();
    DownloadSettings& link = state->settings;
    link.port = m_port;
    link.startBaud = m_settings->downloadStartBaud();
    link.maxBaud = m_settings->downloadMaxBaud();
    link.usePelrin = m_settings->usePelrin();
    link.pelrinPort = m_settings->pelrinPort();
    link.cardReader = m_settings->cardReader();
    link.androidBluetooth = false;
    link.cardPin = pinBuffer(m_cardPin);
    // A start on 5 March 2024 at 14:07:09 gives "05_03_24_14_07_09-".
    link.fileBaseName = logging::Clock::now().toString(QStringLiteral("dd_MM_yy_HH_mm_ss-"));
    // The buffer now holds the PIN, so the property's copy goes; the next download needs it typed
    // again.
    if (!m_cardPin.isEmpty()) {
        wipe(m_cardPin);
        emit changed();
    }

    DownloadOptions& options = state->options;
    options.newNkm = m_newNkm;
    options.needTacho = m_needTacho;
    options.needNkm = m_needNkm;
    options.needCard = m_needCard;
    options.externalCard = m_externalCard;
    options.onlyCard = m_onlyCard;
    options.requestOverview = m_requestOverview;
    options.requestActivities = m_requestActivities;
    options.requestEvents = m_requestEvents;
    options.requestDetailedSpeed = m_requestDetailedSpeed;
    options.requestTechnicalData = m_requestTechnicalData;
    options.downloadMode = m_downloadMode == QLatin1String("all")        ? 0
                           : m_downloadMode == QLatin1String("fromLast") ? 1
                                                                         : 2;
    const QDate today = logging::Clock::today();
    options.fromDate = dateOr(m_fromDate, today.addDays(-7), today);
    options.toDate = dateOr(m_toDate, today, today);
    const QDate stored = QDate::fromString(m_lastDownloadDate, kDateFormat);
    // Without a readable stored date the option keeps its default value.
    if (options.downloadMode == 1 && stored.isValid())
        options.lastDownloadDate = withinPeriod(stored, today);

    // The date is kept only when the fetched days reach today and leave no gap
    // after the stored date.
    const auto [first, last] = download::DownloadWorkflow::resolveDateRange(options, today);
    // With 01.03 stored and today 10.03, fetching 01.03 to 10.03 moves the date. Fetching 05.03 to
    // 10.03 does not, because a later "fromLast" would miss 02.03 to 04.03.
    state->storesDate =
        options.needTacho && last >= today && (!stored.isValid() || first <= stored);

    jobs::JobStop stop;
    stop.name = QStringLiteral("download");
    stop.boundMs = kJobJoinMs;
    // Set before the job starts, because the result handler recognises its own download by this
    // pointer.
    m_jobState = state;
    m_job = jobs::Job::start(
        this,
        [state, run = m_run](const jobs::JobLink& jobLink) {
            using Self = QmlDownloadController;
            DownloadResult result = run(
                state->settings, state->options, jobLink.stopFlag(),
                [jobLink](const QString& line) {
                    // The line is captured by value, since the reference may be gone when the
                    // handler runs.
                    jobLink.deliver<Self>([line](Self& c) { c.applyLogLine(line); });
                },
                [jobLink](int value) {
                    jobLink.deliver<Self>([value](Self& c) { c.applyProgress(value); });
                });
            state->settings.cardPin.fill('\0');
            // Must come before the delivery: stop() may be blocking the interface thread on this
            // very state, and a handler meant for that thread could not run to release it.
            state->finish(result);
            jobLink.deliver<Self>([state, result](Self& c) {
                // True when stop() has already taken the result or a newer download has begun;
                // this keeps a result from being applied twice.
                if (c.m_jobState != state)
                    return;
                // Both are released before applyResult() emits its signals, so a listener may call
                // start() again at once.
                c.m_job.reset(); // its thread is in its last steps
                c.m_jobState.reset();
                c.applyResult(result, state->storesDate);
            });
        },
        std::move(stop));
}

void QmlDownloadController::applyLogLine(const QString& line)
{
    m_statusText = line;
    emit logLine(line);
    emit stateChanged();
}

void QmlDownloadController::applyProgress(int value)
{
    m_progress = value;
    emit stateChanged();
}

QString QmlDownloadController::successText(const DownloadResult& result)
{
    QStringList notes;
    // Seven requests, seven refusals and no day received give both notes, joined by "; ".
    if (result.dayRequests > 0 && result.daysReceived == 0)
        notes << QStringLiteral("за выбранный период тахограф не передал данные о деятельности");
    if (result.dayRefusals > 0)
        notes << QStringLiteral("запросов дней отклонено тахографом: %1 из %2")
                     .arg(result.dayRefusals)
                     .arg(result.dayRequests);
    if (notes.isEmpty())
        return QStringLiteral("Выгрузка завершена");
    return QStringLiteral("Выгрузка завершена: %1").arg(notes.join(QStringLiteral("; ")));
}

void QmlDownloadController::applyResult(const DownloadResult& result, bool storesDate)
{
    m_running = false;
    // A failure keeps the percentage reached, with -1 raised to 0.
    m_progress = result.success ? 100 : qMax(0, m_progress);
    m_outputPath = result.output;
    m_lastError = result.success ? QString() : download::userFailureText(result);
    m_statusText = result.success ? successText(result)
                                  : QStringLiteral("Ошибка выгрузки: %1").arg(m_lastError);
    if (result.success && storesDate) {
        m_lastDownloadDate = logging::Clock::today().toString(kDateFormat);
        if (m_settings)
            m_settings->persistValue(kMainSection, kLastDownloadKey, m_lastDownloadDate,
                                     QStringLiteral("String"));
    }
    // The last download date is announced by changed, the other fields set here by stateChanged.
    emit changed();
    emit stateChanged();
}

void QmlDownloadController::stop()
{
    // The request goes out before the wait; otherwise the wait would last until the download ended
    // by itself.
    if (m_job)
        m_job->requestStop();
    std::optional<DownloadResult> result;
    // This local share keeps storesDate readable after m_jobState is reset below.
    std::shared_ptr<DownloadJobState> state = m_jobState;
    if (state)
        result = state->waitForResult(QDeadlineTimer(m_stopBoundMs));
    // What the job delivers from now on is dropped: an ended job's result is
    // applied here; one that did not end is left to end on its own, and
    // start() waits for it.
    m_job.reset();
    // Without a result the state stays, which keeps jobAlive() true until the thread finishes.
    if (result)
        m_jobState.reset();
    if (!m_running)
        return;
    // A job can still end normally after the stop request; its result, success included, is then
    // applied like any other.
    if (result) {
        applyResult(*result, state->storesDate);
        return;
    }
    m_running = false;
    m_progress = qMax(0, m_progress);
    m_statusText = download::stoppedText();
    emit stateChanged();
}

// --- the folder -------------------------------------------------------------

void QmlDownloadController::openDownloadFolder()
{
    const QString folder = storage::AppPaths::downloadDirectory();
    // The folder is created first, as it may not exist before the first download.
    QDir().mkpath(folder);
    if (m_openFolder && m_openFolder(QUrl::fromLocalFile(folder)))
        return;
    m_lastError = QStringLiteral("Не удалось открыть папку выгрузки: %1").arg(folder);
    // The page's line shows the status: the folder's own text, not the last
    // download's.
    m_statusText = m_lastError;
    emit stateChanged();
}

bool QmlDownloadController::shareDddFile(const QString& filePath)
{
    Q_UNUSED(filePath);
    // Sets the error only and leaves the status text of the last download in place.
    m_lastError = QStringLiteral("Общий доступ к файлу доступен в Android-версии.");
    emit stateChanged();
    return false;
}

} // namespace ovrant::qml
