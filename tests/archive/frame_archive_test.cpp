// The station archive: frames kept once and read back by time, the outbox of each server (own
// frames first, claims that lapse, and at once when their program is gone), an archive of the
// earlier version brought up to date, and faults with their reason.
#include "archive/frame_archive.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "archive/read_ahead.h"
#include "settings/log_time.h"
#include "settings/station_settings.h"

namespace orvalin {
namespace {

// A frame whose 32 bytes all hold n, logged as DDMMYYYY and HHMMSS.
ReceivedFrame received(int n, const char* date, const char* time) {
    const QString line = u'!' + QLatin1String(date) + u'@' + QLatin1String(time) + u';' +
                         QStringLiteral("%1").arg(n, 2, 16, QLatin1Char('0')).repeated(32);
    return receivedFrameOf(line.utf16());
}

// The frame with its UTC instant in `zone`, as an intake works it out.
NewFrame frame(int n, const char* time = "120000", const char* zone = "UTC",
               const char* date = "06122026") {
    const ReceivedFrame f = received(n, date, time);
    LogTimeConverter converter(
        stationSettingsFrom({{"LOG_TIME_ZONE", QString::fromLatin1(zone)}}).logTimeZone);
    return {.frame = f, .utc = converter.utcSeconds(f)};
}

QString described(const StoredFrame& f) {
    return f.frame.receivedText() + u' ' + QString::number(f.frame.bytes[0]) +
           (f.utc ? QString() : QStringLiteral(" untimed"));
}

QStringList readAll(FrameArchive& archive) {
    QStringList read;
    EXPECT_TRUE(archive.read(std::numeric_limits<qint64>::min(), NoUtc, true,
                             [&read](const StoredFrame& f) {
                                 read << described(f);
                                 return true;
                             }));
    return read;
}

constexpr qint64 Lapse = 5 * 60 * 1000;
constexpr qint64 T0 = 1'800'000'000'000;
const QString Url = QStringLiteral("http://station:secret@127.0.0.1:9/submit");

std::unique_ptr<FrameArchive> openArchive(const QString& path, ArchiveOptions options = {}) {
    auto opened = FrameArchive::open(path, options);
    EXPECT_TRUE(opened) << (opened ? "" : opened.failure().text.toStdString());
    return opened ? std::move(*opened) : nullptr;
}

TEST(FrameArchive, KeepsEachFrameOnceAndReadsThemBackByTime) {
    QTemporaryDir dir;
    auto archive = openArchive(dir.filePath("a/b/frames.sqlite"));
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->journalNote(), "");
    const NewFrame notHex{
        .frame = receivedFrameOf(
            QStringLiteral("!06122026@115959;zz").append(QString(62, u'0')).utf16()),
        .utc = 0};
    // Same bytes at another time are another frame; the same logged time under another zone
    // is the same frame; a time the zone skips, and letters in the date, leave it untimed.
    const AddResult first =
        *archive->add({frame(1), frame(1), frame(1, "120001"), notHex, frame(2, "120000", "+02:00"),
                       frame(3, "115959"), frame(4, "023000", "Europe/Berlin", "29032026"),
                       frame(5, "120000", "UTC", "0612x026")},
                      std::nullopt);
    EXPECT_EQ(first.added, 6);
    EXPECT_EQ(first.already, 1);
    EXPECT_EQ(first.newFrames.size(), 6);
    const AddResult again = *archive->add(
        {frame(1, "120000", "+02:00"), frame(4, "023000", "Europe/Berlin", "29032026"),
         frame(5, "120000", "UTC", "0612x026"), frame(6, "120000")},
        std::nullopt);
    EXPECT_EQ(again.added, 1);
    EXPECT_EQ(again.already, 3);

    // In order of UTC, frames of one second in the order kept, those without an instant last.
    EXPECT_EQ(
        readAll(*archive),
        QStringList({"06.12.2026 12:00:00 2", "06.12.2026 11:59:59 3", "06.12.2026 12:00:00 1",
                     "06.12.2026 12:00:00 6", "06.12.2026 12:00:01 1",
                     "29.03.2026 02:30:00 4 untimed", "06.12.x026 12:00:00 5 untimed"}));
    QStringList range;
    ASSERT_TRUE(archive->read(*frame(0, "120000").utc, *frame(0, "120001").utc, false,
                              [&range](const StoredFrame& f) {
                                  range << QString::number(f.frame.bytes[0]);
                                  return true;
                              }));
    EXPECT_EQ(range, QStringList({"1", "6"}));
    EXPECT_EQ(*archive->count(*frame(0, "120000").utc, *frame(0, "120001").utc), 2);
    EXPECT_EQ(*archive->count(std::numeric_limits<qint64>::min(), NoUtc + 1), 5);  // the timed
}

TEST(FrameArchive, OffersEachFrameOnceAndPostsOwnFramesFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath("frames.sqlite");
    auto earlier = openArchive(path);
    auto archive = openArchive(path);
    ASSERT_TRUE(earlier && archive);
    const int server = *archive->server(Url);
    EXPECT_EQ(*earlier->server(QStringLiteral("http://127.0.0.1:9/submit")), server);
    // The backlog of an earlier run, then frames of this run: one kept before, one that cannot
    // be sent.
    ASSERT_EQ(earlier->add({frame(1), frame(2)}, server)->offered, 2);
    const AddResult mine = *archive->add(
        {frame(3, "130000"), frame(2), frame(4, "023000", "Europe/Berlin", "29032026")}, server);
    EXPECT_EQ(mine.offered, 2);
    EXPECT_EQ(mine.notSendable, 1);
    EXPECT_EQ(*archive->waitingQueuedHere(server), 2);

    const auto claimed = archive->claim(server, 2, T0);
    ASSERT_TRUE(claimed);
    ASSERT_EQ(claimed->size(), 2);
    EXPECT_EQ(claimed->at(0).bytes[0], 2);  // own frames first, oldest first
    EXPECT_EQ(claimed->at(1).bytes[0], 3);
    EXPECT_TRUE(archive->markSent(server, claimed->at(0).key, 201));
    EXPECT_TRUE(archive->markRejected(server, claimed->at(1).key, 400, QStringLiteral("bad")));
    // Answered frames are not offered again, taken in anew or not.
    EXPECT_EQ(archive->add({frame(2), frame(3, "130000")}, server)->offered, 0);
    EXPECT_TRUE(*archive->answered(server, frame(2).frame));
    EXPECT_FALSE(*archive->answered(server, frame(1).frame));
    const ArchiveTally tally = *archive->tally(server);
    EXPECT_EQ(tally.waiting, 1);
    EXPECT_EQ(tally.sent, 1);
    EXPECT_EQ(tally.rejected, 1);
    EXPECT_EQ(archive->rejections(server)->at(0).reason, "bad");
    EXPECT_EQ(*archive->retryRejected(server), 1);
    EXPECT_EQ(archive->tally(server)->waiting, 2);
    EXPECT_EQ(archive->findServer(Url)->value().url, "http://127.0.0.1:9/submit");
}

TEST(FrameArchive, ClaimsLapseAndThoseOfAProgramThatIsGoneAtOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("frames.sqlite");
    auto first = openArchive(path);
    auto second = openArchive(path);
    ASSERT_TRUE(first && second);
    const int server = *first->server(Url);
    ASSERT_EQ(first->add({frame(1), frame(2), frame(3)}, server)->offered, 3);
    ASSERT_EQ(first->claim(server, 2, T0)->size(), 2);
    // The other program gets only the frame nobody holds, until the claims lapse.
    EXPECT_EQ(second->claim(server, 8, T0 + 1000)->size(), 1);
    EXPECT_EQ(second->claim(server, 8, T0 + Lapse - 1)->size(), 0);
    EXPECT_EQ(second->claim(server, 8, T0 + Lapse + 1)->size(), 2);

    // The second program is killed while posting all three: its row stays, but no process of
    // its id and start time runs here any more, so the next program takes its frames at once.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE programs SET started = started + 1 "
                           "WHERE owner IN (SELECT owner FROM claims)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(first->claim(server, 8, T0 + Lapse + 2)->size(), 3);
}

// Version 0: one row per frame with its reception text, its SiDS time and one delivery.
constexpr const char* Version0 = R"(
CREATE TABLE frames (id INTEGER PRIMARY KEY, received TEXT NOT NULL, frame BLOB NOT NULL,
  timestamp TEXT, archived_at INTEGER NOT NULL, state INTEGER, url TEXT, queued_by INTEGER,
  claimed_by INTEGER, claimed_at INTEGER, answered_at INTEGER, http_status INTEGER, reason TEXT,
  UNIQUE (received, frame));
CREATE INDEX frames_waiting ON frames (id) WHERE state = 0;
CREATE TABLE tally (state INTEGER PRIMARY KEY, frames INTEGER NOT NULL);
INSERT INTO tally VALUES (0, 2), (1, 1), (2, 1);
CREATE TRIGGER tally_insert AFTER INSERT ON frames WHEN new.state IS NOT NULL
BEGIN UPDATE tally SET frames = frames + 1 WHERE state = new.state; END;
INSERT INTO frames VALUES
  (1, '06.12.2026 12:00:00', zeroblob(32), '2026-12-06T11:00:00.000Z', 0, 1,
   'http://station:secret@127.0.0.1:9/submit', 1, NULL, NULL, 1, 201, NULL),
  (2, '06.12.2026 12:00:01', zeroblob(32), '2026-12-06T11:00:01.000Z', 0, 2,
   'http://station:secret@127.0.0.1:9/submit', 1, NULL, NULL, 1, 400, 'no'),
  (3, '29.03.2026 02:30:00', zeroblob(32), '2026-03-29T02:30:00.000Z', 0, 0,
   'http://station:secret@127.0.0.1:9/submit', 1, NULL, NULL, NULL, NULL, NULL),
  (4, '29.03.2026 03:30:00', zeroblob(32), '2026-03-29T01:30:00.000Z', 0, 0,
   'http://station:secret@127.0.0.1:9/submit', 1, NULL, NULL, NULL, NULL, NULL),
  (5, '06.1x.2026 12:00:00', zeroblob(32), NULL, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
   NULL);
)";

TEST(FrameArchive, AnEarlierVersionIsBroughtUpToDateAndANewerOneLeftAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath("frames.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, Version0, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    const QTimeZone berlin = stationSettingsFrom({{"LOG_TIME_ZONE", "Europe/Berlin"}}).logTimeZone;
    EXPECT_FALSE(FrameArchive::open(path, {.readOnly = true}));  // only a writer migrates
    {
        auto archive = openArchive(path, {.logTimeZone = berlin});
        ASSERT_TRUE(archive);
        // The waiting frame whose local time the zone skips is kept, no longer waiting.
        EXPECT_EQ(
            readAll(*archive),
            QStringList({"29.03.2026 03:30:00 0", "06.12.2026 12:00:00 0", "06.12.2026 12:00:01 0",
                         "29.03.2026 02:30:00 0 untimed", "06.1x.2026 12:00:00 0 untimed"}));
        const int server = archive->findServer(Url)->value().id;
        const ArchiveTally tally = *archive->tally(server);
        EXPECT_EQ(tally.waiting, 1);
        EXPECT_EQ(tally.sent, 1);
        EXPECT_EQ(tally.rejected, 1);
        EXPECT_EQ(archive->claim(server, 8, T0)->at(0).key.utc,
                  *frame(0, "013000", "UTC", "29032026").utc);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("secret"));  // the password is gone, freed pages too
    file.close();

    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const auto newer = FrameArchive::open(path);
    ASSERT_FALSE(newer);
    EXPECT_TRUE(newer.failure().text.contains("newer version"))
        << newer.failure().text.toStdString();
}

TEST(FrameArchive, FaultsSayWhy) {
    QTemporaryDir dir;
    const QString corrupt = dir.filePath("corrupt.sqlite");
    QFile file(corrupt);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'x'));
    file.close();
    const auto damaged = FrameArchive::open(corrupt);
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.failure().kind, FailureKind::Damaged) << damaged.failure().text.toStdString();

    const QString lockedPath = dir.filePath("locked.sqlite");
    auto archive = openArchive(lockedPath, {.busyTimeoutMs = 100});
    ASSERT_TRUE(archive);
    sqlite3* other = nullptr;
    sqlite3_open(QFile::encodeName(lockedPath).constData(), &other);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto locked = archive->add({frame(1)}, std::nullopt);
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.failure().kind, FailureKind::Locked);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(archive->add({frame(1)}, std::nullopt)->added, 1);

    if (geteuid() != 0) {
        const QString readOnly = dir.filePath("ro");
        QDir().mkpath(readOnly);
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
        const auto unwritable = FrameArchive::open(readOnly + "/frames.sqlite");
        ASSERT_FALSE(unwritable);
        EXPECT_EQ(unwritable.failure().kind, FailureKind::Unwritable)
            << unwritable.failure().text.toStdString();
    }
}

// Read ahead on its own thread, the frames come in the order read() gives them, whole batches
// or not, and stopping part way leaves nothing waiting on the reading thread.
TEST(FrameArchive, ReadAheadHandsOnWhatReadGivesInOrder) {
    QTemporaryDir dir;
    auto archive = openArchive(dir.filePath("frames.sqlite"));
    ASSERT_TRUE(archive);
    QList<NewFrame> frames;
    for (int n = 0; n < 9; ++n) frames.push_back(frame(n, n % 2 ? "120000" : "115959"));
    frames.push_back(frame(9, "023000", "Europe/Berlin", "29032026"));
    ASSERT_TRUE(archive->add(frames, std::nullopt));
    const QStringList all = readAll(*archive);
    ASSERT_EQ(all.size(), 10);

    struct Case {
        std::size_t batch;
        int stopAfter;  // frames taken before `take` says stop; -1: never
    };
    for (const Case c : {Case{1, -1}, Case{3, -1}, Case{10, -1}, Case{64, -1}, Case{1, 1},
                         Case{3, 4}, Case{3, 6}, Case{64, 2}}) {
        QStringList taken;
        const Result<> read = readAhead(
            *archive, std::numeric_limits<qint64>::min(), NoUtc, true,
            [&](const StoredFrame& f) {
                taken << described(f);
                return taken.size() != c.stopAfter;
            },
            c.batch);
        EXPECT_TRUE(read);
        EXPECT_EQ(taken, c.stopAfter < 0 ? all : all.mid(0, c.stopAfter))
            << "batch " << c.batch << ", stop after " << c.stopAfter;
    }
}

}  // namespace
}  // namespace orvalin
