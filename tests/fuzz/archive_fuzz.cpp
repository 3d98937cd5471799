// Fuzz target: the station archive against a simple model of it.
//
// Input: a sequence of operations, each an operation byte followed by the bytes it reads (see
// LLVMFuzzerTestOneInput): add frames, offered to one of two servers or to none; claim; mark
// sent or rejected; release; retry the rejected; adopt the waiting; close a connection and open
// it anew on the same file; let six minutes pass; read a range back; ask what was answered.
// Two connections share the file, as the window and the batch decoder do. Frames come from a
// small alphabet: logged times with letters, times a zone skips or repeats, and times beyond
// the years 0001 to 9999 in UTC, in one of four zones; byte patterns of which some share their
// first four bytes; some not true hex.
//
// Properties: every true-hex frame is kept once, whatever zone worked out its instant: the
// archive reads back each (logged time, bytes) once, in order of UTC and then of first keeping,
// those without an instant last, across closing and opening too; the counts of an add, the
// tally of each server and its rejections are the model's; a claim gives the frames the model
// gives (own frames first, none that a live claim holds, so never one its connection holds and
// has not answered or released, and never an answered one), and an answered frame is never
// offered again.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include "archive/frame_archive.h"
#include "fuzz_support.h"
#include "settings/log_time.h"
#include "settings/station_settings.h"

namespace orvalin::fuzz {
namespace {

constexpr int MostOperations = 64;
constexpr qint64 T0 = 1'800'000'000'000;  // ms
const qint64 Lapse = ArchiveOptions{}.claimLapseMs;

// DDMMYYYYHHMMSS as logged.
constexpr std::array<const char16_t*, 10> LoggedTimes = {
    u"06122026120000", u"06122026120001", u"06122026115959",
    u"06122026140000",  // 12:00 UTC in +02:00
    u"29032026023000",  // skipped in Europe/Berlin
    u"25102026023000",  // repeated in Europe/Berlin
    u"0612x026120000",  // letters: never an instant
    u"31129999233000",  // after the year 9999 in UTC west of it
    u"01010001003000",  // before the year 0001 in UTC east of it
    u"29022026000000",  // no such day
};
constexpr std::array<const char*, 4> Zones = {"UTC", "Europe/Berlin", "+02:00", "-05:30"};
constexpr std::array<const char*, 2> Servers = {"http://station:secret@127.0.0.1:9/submit",
                                                "https://db.example.org/api/telemetry/"};
const std::array<QString, 3> Reasons = {QStringLiteral("bad frame"), QStringLiteral("too late"),
                                        QStringLiteral("")};

LogTimeConverter& converter(std::size_t zone) {
    static std::array<std::unique_ptr<LogTimeConverter>, Zones.size()> converters;
    if (!converters[zone]) {
        converters[zone] = std::make_unique<LogTimeConverter>(
            stationSettingsFrom(
                {{QStringLiteral("LOG_TIME_ZONE"), QString::fromLatin1(Zones[zone])}})
                .logTimeZone);
    }
    return *converters[zone];
}

// Two bytes as a frame: a logged time in a zone, and a pattern of bytes (the first four bytes
// and the rest each from two values), true hex or not.
NewFrame frameOf(std::uint8_t time, std::uint8_t pattern) {
    ReceivedFrame frame;
    const char16_t* logged = LoggedTimes[time % LoggedTimes.size()];
    std::copy_n(logged, frame.logged.size(), frame.logged.begin());
    for (std::size_t i = 0; i < frame.bytes.size(); ++i)
        frame.bytes[i] = static_cast<std::uint8_t>(i < 4 ? pattern & 1u : pattern >> 1 & 3u);
    frame.trueHex = (pattern & 0x80u) == 0;
    const auto utc = converter(time >> 4 & 3u).utcSeconds(frame);
    return {.frame = frame, .utc = utc};
}

bool sameFrame(const ReceivedFrame& a, const ReceivedFrame& b) {
    return a.logged == b.logged && a.bytes == b.bytes;
}

enum class State { Waiting, Sent, Rejected };

struct Delivery {
    State state = State::Waiting;
    std::optional<int> queuedBy;  // the connection that queued it, while waiting
    QString reason;
};

struct Claim {
    int owner = 0;
    qint64 at = 0;
};

struct ModelFrame {
    ReceivedFrame frame;
    std::optional<qint64> utc;  // as it was first kept
    FrameKey key;               // as the archive gave it
};

// What the archive should hold: frames in the order first kept, deliveries and claims by
// (server, frame).
struct Model {
    QList<ModelFrame> frames;
    std::map<std::pair<int, qsizetype>, Delivery> deliveries;
    std::map<std::pair<int, qsizetype>, Claim> claims;

    std::optional<qsizetype> find(const ReceivedFrame& frame) const {
        for (qsizetype i = 0; i < frames.size(); ++i) {
            if (sameFrame(frames[i].frame, frame)) return i;
        }
        return std::nullopt;
    }
    std::optional<qsizetype> findKey(const FrameKey& key) const {
        for (qsizetype i = 0; i < frames.size(); ++i) {
            if (frames[i].key == key) return i;
        }
        return std::nullopt;
    }
    // In order of UTC, then of first keeping; those without an instant last.
    bool before(qsizetype a, qsizetype b) const {
        const qint64 ua = frames[a].utc.value_or(std::numeric_limits<qint64>::max());
        const qint64 ub = frames[b].utc.value_or(std::numeric_limits<qint64>::max());
        return ua != ub ? ua < ub : a < b;
    }
    QList<qsizetype> inReadOrder() const {
        QList<qsizetype> order;
        for (qsizetype i = 0; i < frames.size(); ++i) order.append(i);
        std::sort(order.begin(), order.end(),
                  [this](qsizetype a, qsizetype b) { return before(a, b); });
        return order;
    }
};

struct Connection {
    std::unique_ptr<FrameArchive> archive;
    int token = 0;  // the model's name of the connection, new at every opening
    std::array<int, Servers.size()> servers{};
    // Claimed and neither answered nor released, as the program believes: a lapsed claim
    // stays here, and its program may still answer it.
    QList<std::pair<int, FrameKey>> held;
};

class ArchiveRig {
public:
    ArchiveRig()
        : dir_(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                   ? QStringLiteral("/dev/shm/orvalin-archive-fuzz-XXXXXX")
                   : QDir::tempPath() + QStringLiteral("/orvalin-archive-fuzz-XXXXXX")) {
        FUZZ_CHECK(dir_.isValid());
        for (Connection& c : connections_) open(c);
    }

    void run(InputBytes& input) {
        for (int i = 0; i < MostOperations && !input.rest().isEmpty(); ++i) {
            now_ += 1000;
            Connection& c = connections_[input.takeByte() & 1u];
            switch (input.takeByte() % 12) {
                case 0:
                case 1:
                    add(c, input);
                    break;
                case 2:
                case 3: {
                    const int server = input.takeByte() & 1;
                    claim(c, server, 1 + input.takeByte() % 4);
                    break;
                }
                case 4:
                case 5:
                    answer(c, input.takeByte(), input.takeByte());
                    break;
                case 6:
                    release(c, input.takeByte());
                    break;
                case 7:
                    retryRejected(c, input.takeByte() & 1);
                    break;
                case 8:
                    adoptWaiting(c, input.takeByte() & 1);
                    break;
                case 9:
                    reopen(c);
                    break;
                case 10:
                    now_ += Lapse + 60'000;
                    break;
                default:
                    query(c, input);
                    break;
            }
            checkTally(c);
        }
        // Nothing lost across closing: both connections anew, and every frame read back.
        for (Connection& c : connections_) reopen(c);
        checkRead(connections_[0], std::numeric_limits<qint64>::min(), NoUtc, true, -1);
    }

private:
    void open(Connection& c) {
        auto opened = FrameArchive::open(dir_.filePath(QStringLiteral("frames.sqlite")));
        FUZZ_CHECK(opened);
        c.archive = std::move(*opened);
        c.token = ++tokens_;
        for (std::size_t s = 0; s < Servers.size(); ++s) {
            const Result<int> id = c.archive->server(QString::fromLatin1(Servers[s]));
            FUZZ_CHECK(id);
            FUZZ_CHECK(c.servers[s] == 0 || c.servers[s] == *id);
            c.servers[s] = *id;
        }
        FUZZ_CHECK(c.servers[0] != c.servers[1]);
    }

    // A closed connection's claims go at once.
    void reopen(Connection& c) {
        c.archive.reset();
        std::erase_if(model_.claims,
                      [&](const auto& claim) { return claim.second.owner == c.token; });
        c.held.clear();
        open(c);
        checkRead(c, std::numeric_limits<qint64>::min(), NoUtc, true, -1);
    }

    // Operation bytes: the server offered to (0 or 3: none), the number of frames, then two
    // bytes per frame (frameOf).
    void add(Connection& c, InputBytes& input) {
        const int offer = input.takeByte() % 3 - 1;
        const int count = 1 + input.takeByte() % 6;
        QList<NewFrame> frames;
        for (int i = 0; i < count; ++i) {
            const std::uint8_t time = input.takeByte();
            frames.append(frameOf(time, input.takeByte()));
        }
        const Result<AddResult> added =
            c.archive->add(frames, offer < 0 ? std::nullopt : std::optional(c.servers[offer]));
        FUZZ_CHECK(added);

        AddResult expected;
        qsizetype fresh = 0;
        for (const NewFrame& f : frames) {
            if (!f.frame.trueHex) continue;
            std::optional<qsizetype> index = model_.find(f.frame);
            if (index) {
                ++expected.already;
            } else {
                ++expected.added;
                FUZZ_CHECK(fresh < added->newFrames.size());
                const StoredFrame& made = added->newFrames[fresh++];
                FUZZ_CHECK(sameFrame(made.frame, f.frame) && made.utc == f.utc);
                FUZZ_CHECK(made.key.utc == f.utc.value_or(NoUtc));
                FUZZ_CHECK(!model_.findKey(made.key));
                model_.frames.append({.frame = f.frame, .utc = f.utc, .key = made.key});
                index = model_.frames.size() - 1;
            }
            if (offer < 0) continue;
            if (!model_.frames[*index].utc) {
                ++expected.notSendable;
                continue;
            }
            const auto at = model_.deliveries.find({offer, *index});
            if (at == model_.deliveries.end()) {
                model_.deliveries[{offer, *index}] = {
                    .state = State::Waiting, .queuedBy = c.token, .reason = {}};
                ++expected.offered;
            } else if (at->second.state == State::Waiting) {
                at->second.queuedBy = c.token;
                ++expected.offered;
            }
        }
        FUZZ_CHECK(fresh == added->newFrames.size());
        FUZZ_CHECK(added->added == expected.added && added->already == expected.already);
        FUZZ_CHECK(added->offered == expected.offered);
        FUZZ_CHECK(added->notSendable == expected.notSendable);
    }

    bool claimable(int server, qsizetype frame, const Delivery& d) const {
        return d.state == State::Waiting && !model_.claims.contains({server, frame});
    }

    void claim(Connection& c, int server, int count) {
        // Lapsed claims go first.
        std::erase_if(model_.claims,
                      [&](const auto& claim) { return claim.second.at <= now_ - Lapse; });
        QList<std::pair<qsizetype, bool>> expected;  // frame, own
        for (const bool own : {true, false}) {
            QList<qsizetype> picks;
            for (const auto& [where, d] : model_.deliveries) {
                const qsizetype frame = where.second;
                if (where.first != server || !claimable(server, frame, d)) continue;
                if (own && d.queuedBy != c.token) continue;
                if (std::any_of(expected.begin(), expected.end(),
                                [frame](const auto& e) { return e.first == frame; }))
                    continue;
                picks.append(frame);
            }
            std::sort(picks.begin(), picks.end(),
                      [this](qsizetype a, qsizetype b) { return model_.before(a, b); });
            for (const qsizetype frame : picks) {
                if (expected.size() < count) expected.append({frame, own});
            }
        }
        const Result<QList<ClaimedFrame>> claimed =
            c.archive->claim(c.servers[server], count, now_);
        FUZZ_CHECK(claimed);
        FUZZ_CHECK(claimed->size() == expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const ClaimedFrame& got = claimed->at(i);
            const auto [frame, own] = expected[i];
            const ModelFrame& m = model_.frames[frame];
            FUZZ_CHECK(got.key == m.key && got.key.utc == *m.utc && got.bytes == m.frame.bytes);
            FUZZ_CHECK(got.own == own);
            // Never one that a live claim holds: its own connection's, not yet answered or
            // released, least of all.
            FUZZ_CHECK(!model_.claims.contains({server, frame}));
            model_.claims[{server, frame}] = {.owner = c.token, .at = now_};
            c.held.append({server, got.key});
        }
    }

    // Answers the held claim `which` picks: sent, or rejected with one of the reasons.
    void answer(Connection& c, std::uint8_t which, std::uint8_t how) {
        if (c.held.isEmpty()) return;
        const auto [server, key] = c.held.takeAt(which % c.held.size());
        const bool sent = (how & 3u) == 3u;
        const QString& reason = Reasons[how % 3];
        FUZZ_CHECK(sent ? c.archive->markSent(c.servers[server], key, 201)
                        : c.archive->markRejected(c.servers[server], key, 400, reason));
        const std::optional<qsizetype> frame = model_.findKey(key);
        FUZZ_CHECK(frame);
        if (const auto d = model_.deliveries.find({server, *frame});
            d != model_.deliveries.end() && d->second.state == State::Waiting) {
            d->second = {.state = sent ? State::Sent : State::Rejected,
                         .queuedBy = std::nullopt,
                         .reason = sent ? QString() : reason};
        }
        dropClaim(c, server, *frame);
    }

    void dropClaim(const Connection& c, int server, qsizetype frame) {
        if (const auto claim = model_.claims.find({server, frame});
            claim != model_.claims.end() && claim->second.owner == c.token)
            model_.claims.erase(claim);
    }

    // Releases the held claims whose bit is set (the first eight).
    void release(Connection& c, std::uint8_t bits) {
        QList<std::pair<int, FrameKey>> kept;
        std::array<QList<FrameKey>, Servers.size()> released;
        for (qsizetype i = 0; i < c.held.size(); ++i) {
            const auto& [server, key] = c.held[i];
            if (i < 8 && (bits >> i & 1u) != 0) {
                released[static_cast<std::size_t>(server)].append(key);
                dropClaim(c, server, *model_.findKey(key));
            } else {
                kept.append(c.held[i]);
            }
        }
        for (std::size_t s = 0; s < Servers.size(); ++s)
            FUZZ_CHECK(c.archive->release(c.servers[s], released[s]));
        c.held = kept;
    }

    void retryRejected(Connection& c, int server) {
        qint64 expected = 0;
        for (auto& [where, d] : model_.deliveries) {
            if (where.first != server || d.state != State::Rejected) continue;
            d = {};
            ++expected;
        }
        const Result<qint64> retried = c.archive->retryRejected(c.servers[server]);
        FUZZ_CHECK(retried && *retried == expected);
    }

    // The frames waiting for the other server wait for this one, unless it answered them.
    void adoptWaiting(Connection& c, int server) {
        qint64 expected = 0;
        for (auto at = model_.deliveries.begin(); at != model_.deliveries.end();) {
            const auto [s, frame] = at->first;
            if (s == server || at->second.state != State::Waiting) {
                ++at;
                continue;
            }
            if (model_.deliveries.try_emplace({server, frame}).second) ++expected;
            at = model_.deliveries.erase(at);
        }
        const Result<qint64> adopted = c.archive->adoptWaiting(c.servers[server]);
        FUZZ_CHECK(adopted && *adopted == expected);
    }

    void checkTally(Connection& c) {
        for (std::size_t s = 0; s < Servers.size(); ++s) {
            ArchiveTally expected;
            qint64 queuedHere = 0;
            std::map<QString, qint64> reasons;
            for (const auto& [where, d] : model_.deliveries) {
                if (where.first != static_cast<int>(s)) continue;
                if (d.state == State::Waiting) ++expected.waiting;
                if (d.state == State::Sent) ++expected.sent;
                if (d.state == State::Rejected) {
                    ++expected.rejected;
                    ++reasons[d.reason];
                }
                if (d.state == State::Waiting && d.queuedBy == c.token) ++queuedHere;
            }
            const Result<ArchiveTally> tally = c.archive->tally(c.servers[s]);
            FUZZ_CHECK(tally);
            FUZZ_CHECK(tally->waiting == expected.waiting && tally->sent == expected.sent &&
                       tally->rejected == expected.rejected);
            const Result<qint64> here = c.archive->waitingQueuedHere(c.servers[s]);
            FUZZ_CHECK(here && *here == queuedHere);
            const Result<QList<Rejection>> rejections = c.archive->rejections(c.servers[s]);
            FUZZ_CHECK(rejections && rejections->size() == static_cast<qsizetype>(reasons.size()));
            for (const Rejection& r : *rejections) FUZZ_CHECK(reasons[r.reason] == r.frames);
        }
    }

    // Operation bytes: a frame (two bytes, frameOf) whose answer is asked, then a range read:
    // its bounds among the instants kept, whether the untimed frames follow, and after how many
    // frames reading stops (0: never).
    void query(Connection& c, InputBytes& input) {
        const std::uint8_t time = input.takeByte();
        const NewFrame asked = frameOf(time, input.takeByte());
        const int server = input.takeByte() & 1;
        const std::optional<qsizetype> frame = model_.find(asked.frame);
        bool answered = false;
        if (frame) {
            const auto d = model_.deliveries.find({server, *frame});
            answered = d != model_.deliveries.end() && d->second.state != State::Waiting;
        }
        const Result<bool> got = c.archive->answered(c.servers[server], asked.frame);
        FUZZ_CHECK(got && *got == answered);

        const auto bound = [this](std::uint8_t b) {
            QList<qint64> instants = {std::numeric_limits<qint64>::min(), NoUtc};
            for (const ModelFrame& m : model_.frames) {
                if (m.utc) instants << *m.utc << *m.utc + 1;
            }
            return instants[b % instants.size()];
        };
        const qint64 from = bound(input.takeByte());
        const qint64 until = bound(input.takeByte());
        const std::uint8_t how = input.takeByte();
        checkRead(c, from, until, (how & 1u) != 0, how >> 1 == 0 ? -1 : how >> 1);
    }

    void checkRead(Connection& c, qint64 from, qint64 until, bool untimed, int stopAfter) {
        QList<qsizetype> expected;
        for (const qsizetype i : model_.inReadOrder()) {
            const std::optional<qint64>& utc = model_.frames[i].utc;
            if (utc ? *utc >= from && *utc < until : untimed) expected.append(i);
        }
        if (stopAfter >= 0 && expected.size() > stopAfter) expected.resize(stopAfter);
        QList<StoredFrame> read;
        FUZZ_CHECK(c.archive->read(from, until, untimed, [&](const StoredFrame& f) {
            read.append(f);
            return stopAfter < 0 || read.size() < stopAfter;
        }));
        FUZZ_CHECK(read.size() == expected.size());
        for (qsizetype i = 0; i < read.size(); ++i) {
            const ModelFrame& m = model_.frames[expected[i]];
            FUZZ_CHECK(sameFrame(read[i].frame, m.frame) && read[i].frame.trueHex);
            FUZZ_CHECK(read[i].utc == m.utc && read[i].key == m.key);
        }
    }

    QTemporaryDir dir_;
    Model model_;
    std::array<Connection, 2> connections_;
    int tokens_ = 0;
    qint64 now_ = T0;
};

}  // namespace
}  // namespace orvalin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvalin::fuzz;
    InputBytes input(data, size);
    ArchiveRig rig;
    rig.run(input);
    return 0;
}
