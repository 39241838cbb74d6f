#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/headless/terminal_keys.h"

struct termios;
class QLocalServer;
class QSocketNotifier;

// Where the headless control's lines come from: standard input (the end of
// it leaves the program running) and, when asked, a local Unix socket whose
// clients each send lines and read the answers. Every line goes to `handle`,
// whose answer goes back to a socket client.
class ControlInputs : public QObject {
    Q_OBJECT

  public:
    using Handler = std::function<std::string(std::string_view line)>;

    // `escape` runs for Esc on a terminal (cancel a first tap).
    explicit ControlInputs(Handler handle, std::function<void()> escape = {},
                           QObject* parent = nullptr);
    ~ControlInputs() override;

    // Reads lines from standard input until its end; on a terminal, key by
    // key (TerminalKeys: the arrows nudge), restoring it at the end.
    void readStandardInput();
    // Listens on a socket at `path` (a stale socket file is replaced); the
    // reason when it cannot.
    std::string listen(const QString& path);

  private:
    void onStandardInput();
    void onConnection();

    Handler handle_;
    std::function<void()> escape_;
    std::unique_ptr<TerminalKeys> keys_;     // when standard input is a terminal
    std::unique_ptr<struct termios> saved_;  // the terminal's settings to restore
    std::unique_ptr<QSocketNotifier> stdin_;
    std::string pending_;  // standard input after its last complete line
    std::unique_ptr<QLocalServer> server_;
};
