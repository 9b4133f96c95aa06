// The signals that end the program (SIGHUP at a logout, SIGINT, SIGTERM), turned into an
// event of the window's own loop: a handler writes the signal's number into one end of a
// socket pair, a notifier reads the other. The program then ends through its ordinary
// paths, a run under way first unwinding as a failed run does, so that what the run made
// (its own directory, a MAG file it created and did not complete) goes with it. A signal
// the program was started with ignored (nohup) stays ignored. Signals that come while the
// program is already ending change nothing: the clean-up is not cut short.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace wkaprone {

class EndingSignals : public QObject {
    Q_OBJECT

public:
    // Takes the signals for as long as the object lives; one object at a time.
    explicit EndingSignals(QObject* parent = nullptr);
    ~EndingSignals() override;
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

    // Reads what the handler wrote without waiting; the first signal found is announced.
    // The window's loop does it by itself; a run that let no events through asks here.
    void Poll();
    // The first signal that came, or 0.
    int Signal() const { return signal_; }

signals:
    // Once, for the first signal.
    void Arrived(int signal);

private:
    int fds_[2] = {-1, -1};  // [0] read here, [1] written by the handler
    QSocketNotifier* notifier_ = nullptr;
    int signal_ = 0;
};

}  // namespace wkaprone
