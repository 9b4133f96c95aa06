// The signals that end the desktop converter, turned into one event of its loop: the first
// signal announced once, later ones changing nothing, a signal ignored at the start left
// ignored, and the handlers of before back once the object goes.
#include "ending_signals.hpp"

#include <signal.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using namespace wkaprone;

namespace {

volatile sig_atomic_t earlier_handler_saw = 0;
extern "C" void Earlier_Handler(int signal) {
    earlier_handler_saw = signal;
}

// Sets a signal's handler for the scope and restores the one before.
class HandlerScope {
public:
    HandlerScope(int signal, void (*handler)(int)) : signal_(signal) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal_, &action, &old_);
    }
    ~HandlerScope() { ::sigaction(signal_, &old_, nullptr); }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    int signal_;
    struct sigaction old_ {};
};

void (*Handler_Of(int signal))(int) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

}  // namespace

class EndingSignalsTest : public QObject {
    Q_OBJECT

private slots:
    // Each signal that ends a program, taken through the loop or asked for at once; the
    // program lives on to end by its own paths, and a second signal is no second end.
    void first_signal_is_announced_once_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("through_the_loop");
        QTest::newRow("SIGTERM, the loop") << SIGTERM << SIGTERM << true;
        QTest::newRow("SIGHUP, asked") << SIGHUP << SIGTERM << false;
        QTest::newRow("SIGINT, the loop") << SIGINT << SIGHUP << true;
    }
    void first_signal_is_announced_once() {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(bool, through_the_loop);
        EndingSignals ending;
        QSignalSpy spy(&ending, &EndingSignals::Arrived);
        ::raise(first);
        if (through_the_loop) {
            QTRY_COMPARE(spy.size(), 1);
        } else {
            ending.Poll();
            QCOMPARE(spy.size(), 1);
        }
        QCOMPARE(spy[0][0].toInt(), first);
        ::raise(second);
        ending.Poll();
        QTest::qWait(50);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(ending.Signal(), first);
    }

    // Started under nohup, a logout's SIGHUP must not end the program.
    void ignored_signal_stays_ignored() {
        HandlerScope ignored(SIGHUP, SIG_IGN);
        EndingSignals ending;
        QSignalSpy spy(&ending, &EndingSignals::Arrived);
        QVERIFY(Handler_Of(SIGHUP) == SIG_IGN);
        ::raise(SIGHUP);
        ending.Poll();
        QCOMPARE(spy.size(), 0);
    }

    void earlier_handlers_come_back() {
        HandlerScope earlier(SIGTERM, Earlier_Handler);
        {
            EndingSignals ending;
            QVERIFY(Handler_Of(SIGTERM) != Earlier_Handler);
        }
        QVERIFY(Handler_Of(SIGTERM) == Earlier_Handler);
        earlier_handler_saw = 0;
        ::raise(SIGTERM);
        QCOMPARE(int(earlier_handler_saw), SIGTERM);
    }
};

QTEST_GUILESS_MAIN(EndingSignalsTest)
#include "ending_signals_test.moc"
