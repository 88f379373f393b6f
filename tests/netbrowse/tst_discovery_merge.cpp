// The merge of discovery sources run side by side: each computer once, in a fixed order
// whichever source answered first, and every computer handed on the moment it is first found.
#include "platform/portable/discovery.h"

#include <QTest>

#include <chrono>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using platform::discovery::Computer;

namespace {

// Reports its computers at the given moments, then ends at `ends`.
class ScriptedSource final : public platform::discovery::Source {
public:
    struct Report {
        std::chrono::milliseconds at;
        Computer computer;
    };
    ScriptedSource(std::vector<Report> reports, std::chrono::milliseconds ends)
        : reports_(std::move(reports)), ends_(ends) {}
    void find(const std::string&, std::chrono::milliseconds,
              const platform::discovery::Found& found) override {
        const auto start = std::chrono::steady_clock::now();
        for (const Report& r : reports_) {
            std::this_thread::sleep_until(start + r.at);
            found(r.computer);
        }
        std::this_thread::sleep_until(start + ends_);
    }

private:
    std::vector<Report> reports_;
    std::chrono::milliseconds ends_;
};

QStringList names(const std::vector<Computer>& computers) {
    QStringList out;
    for (const Computer& c : computers)
        out << QString::fromStdString(c.name + "@" + c.address);
    return out;
}

} // namespace

class TestDiscoveryMerge : public QObject {
    Q_OBJECT

private slots:
    void eachComputerOnceInSourceOrder() {
        platform::discovery::Sources sources;
        // Like a browse list: in one piece, a little later.
        sources.push_back(std::make_unique<ScriptedSource>(
            std::vector<ScriptedSource::Report>{{60ms, {"BETA", ""}}, {60ms, {"ALPHA", ""}}},
            60ms));
        // Like WS-Discovery: one by one, one of them before the browse list, ending last.
        sources.push_back(std::make_unique<ScriptedSource>(
            std::vector<ScriptedSource::Report>{{10ms, {"alpha", "10.0.0.1"}},
                                                {100ms, {"GAMMA", "10.0.0.3"}},
                                                {110ms, {"beta", "10.0.0.2"}}},
            200ms));
        std::mutex mutex;
        QStringList handedOn;
        const auto start = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration firstHandedOn{};
        platform::discovery::Search search(
            "GROUP", 3000ms, std::move(sources), [&](const Computer& c) {
                const std::lock_guard<std::mutex> lock(mutex);
                if (handedOn.isEmpty())
                    firstHandedOn = std::chrono::steady_clock::now() - start;
                handedOn << QString::fromStdString(c.name);
            });
        std::size_t taken = 0;
        std::vector<Computer> batch, all;
        std::vector<std::size_t> batchSizes;
        while (search.take(taken, batch, 1000ms)) {
            batchSizes.push_back(batch.size());
            all.insert(all.end(), batch.begin(), batch.end());
        }
        // Listed once each, under the first source in the list that has it, in name order.
        QCOMPARE(names(all), (QStringList{"ALPHA@", "BETA@", "GAMMA@10.0.0.3"}));
        // The browse list's computers came as soon as it ended, the other one when its source
        // ended.
        QCOMPARE(batchSizes, (std::vector<std::size_t>{2, 1}));
        // Handed on once each, the first as soon as anyone found it.
        {
            const std::lock_guard<std::mutex> lock(mutex);
            QCOMPARE(handedOn, (QStringList{"alpha", "BETA", "GAMMA"}));
            QVERIFY(firstHandedOn < 50ms);
        }
        QVERIFY(search.foundAny());
        QVERIFY(!search.take(taken, batch, 0ms));
    }

    void nothingFound_data() {
        QTest::addColumn<int>("sources");
        QTest::newRow("no source") << 0;
        QTest::newRow("sources that find nothing") << 2;
    }
    void nothingFound() {
        QFETCH(int, sources);
        platform::discovery::Sources list;
        for (int i = 0; i < sources; ++i)
            list.push_back(std::make_unique<ScriptedSource>(std::vector<ScriptedSource::Report>{},
                                                            std::chrono::milliseconds(20 * i)));
        platform::discovery::Search search("GROUP", 3000ms, std::move(list), {});
        std::size_t taken = 0;
        std::vector<Computer> batch;
        QVERIFY(!search.take(taken, batch, 1000ms));
        QVERIFY(batch.empty());
        QVERIFY(!search.foundAny());
    }

    // A search given up before its sources end does not wait for them.
    void givenUpEarly() {
        platform::discovery::Sources list;
        list.push_back(std::make_unique<ScriptedSource>(
            std::vector<ScriptedSource::Report>{{300ms, {"LATE", ""}}}, 300ms));
        const auto start = std::chrono::steady_clock::now();
        {
            platform::discovery::Search search("GROUP", 3000ms, std::move(list), {});
            std::size_t taken = 0;
            std::vector<Computer> batch;
            QVERIFY(search.take(taken, batch, 10ms));
            QVERIFY(batch.empty());
        }
        QVERIFY(std::chrono::steady_clock::now() - start < 200ms);
        std::this_thread::sleep_for(350ms); // the source ends before the test does
    }
};

QTEST_GUILESS_MAIN(TestDiscoveryMerge)
#include "tst_discovery_merge.moc"
