#include "platform/file_copy_worker.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using platform::CopyProgress;
using platform::CopyWorker;
using platform::FileResult;

// The worker that bounds each file operation of a copy: an operation that keeps progressing
// may take long, one that goes silent is given up after the limit, and once one is given up the
// worker refuses the rest at once.
class CopyWorkerTest : public QObject {
    Q_OBJECT
private slots:
    void waitsForAJobThatProgresses() {
        int waits = 0;
        CopyWorker worker([&] { ++waits; }, 300ms);
        const auto result = worker.run([](CopyProgress& progress) {
            for (int i = 0; i < 12; ++i) { // 600 ms in all, twice the limit
                std::this_thread::sleep_for(50ms);
                progress.advance();
            }
            return FileResult::failure("done");
        });
        QVERIFY(result.has_value());
        QCOMPARE(result->message, std::string("done"));
        QVERIFY(!worker.stuck());
        QVERIFY2(waits >= 5, qPrintable(QString::number(waits))); // kept the caller's loop going
        // The same thread takes the next job.
        QVERIFY(worker.run([](CopyProgress&) { return FileResult::success(); })->ok);
    }

    void givesUpAJobThatGoesSilent() {
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto sawAbandon = std::make_shared<std::atomic<int>>(0);
        {
            CopyWorker worker(nullptr, 300ms);
            QElapsedTimer timer;
            timer.start();
            const auto result = worker.run([release, sawAbandon](CopyProgress& progress) {
                progress.setOnAbandon([sawAbandon] { ++*sawAbandon; });
                while (!*release) // a call hung in the kernel
                    std::this_thread::sleep_for(10ms);
                progress.setOnAbandon({});
                return FileResult::success();
            });
            QVERIFY(!result.has_value());
            QVERIFY2(timer.elapsed() >= 300 && timer.elapsed() < 1500,
                     qPrintable(QString::number(timer.elapsed())));
            QCOMPARE(sawAbandon->load(), 1);
            QVERIFY(worker.stuck());
            timer.restart();
            bool ran = false;
            QVERIFY(!worker
                         .run([&](CopyProgress&) {
                             ran = true;
                             return FileResult::success();
                         })
                         .has_value());
            QVERIFY(!ran);
            QVERIFY(timer.elapsed() < 100);
        } // the stuck thread is left behind, not waited for
        *release = true;
    }
};

QTEST_GUILESS_MAIN(CopyWorkerTest)
#include "tst_copy_worker.moc"
